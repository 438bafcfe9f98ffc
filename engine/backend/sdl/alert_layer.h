// The native-style alert of the desktop: a phone system dialog (dimmed screen, white rounded
// panel, bold title, message, an optional picture and link, up to three buttons) drawn above
// every scene. While it is up it
// takes every touch, so the game below cannot be tapped, but the game's clock keeps running.
// The dialog is an ordinary display tree of engine objects, painted like the stage.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <velmora/engine/alert.h>
#include <velmora/engine/backend.h>
#include <velmora/engine/display.h>

namespace velmora::engine::sdl {

class AlertLayer {
 public:
  /// `measurer` measures the dialog's texts (the backend that draws them).
  /// `openLink` opens the dialog's link when it is tapped.
  explicit AlertLayer(Backend& measurer, std::function<void(const std::string&)> openLink = {})
      : measurer_(measurer), openLink_(std::move(openLink)) {}

  /// Shows `alert` on a content area of `contentW` × `contentH`, replacing any shown one.
  void show(const AlertInfo& alert, double contentW, double contentH);
  /// Takes the alert away when it is the one shown.
  void dismiss(AlertHandle handle);
  bool active() const { return shown_.has_value(); }
  std::optional<AlertHandle> handle() const;
  /// Re-lays the dialog out for a new content size.
  void resize(double contentW, double contentH);

  /// A touch in content coordinates while the dialog is up. Returns the chosen 1-based button
  /// when a finger is lifted on the button it went down on.
  std::optional<int> touch(TouchPhase phase, Point content);
  /// Content-space rectangle of button `index` (1-based), for tests and drivers.
  std::optional<Bounds> buttonBounds(int index) const;
  /// Content-space rectangle of the link, when the dialog has one.
  std::optional<Bounds> linkBounds() const;

  /// The dialog's tree (empty group when no alert is up).
  const Group& tree() const { return root_ ? *root_ : empty_; }

 private:
  void build();
  int buttonAt(Point content) const;
  void highlight(int index);

  Backend& measurer_;
  std::function<void(const std::string&)> openLink_;
  std::optional<AlertInfo> shown_;
  std::optional<Bounds> link_;
  bool linkPressed_ = false;
  double contentW_ = 640;
  double contentH_ = 1136;
  GroupPtr root_;
  Group empty_;
  std::vector<Bounds> buttons_;
  std::vector<GroupPtr> highlights_;
  int pressed_ = 0;
};

}  // namespace velmora::engine::sdl
