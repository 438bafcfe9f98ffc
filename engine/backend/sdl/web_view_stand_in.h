// Web views on the desktop. The desktop build has no embedded browser, so a web view shows as a
// panel naming its page, and tapping it opens the page in the desktop's browser — an honest
// stand-in for the phone's native view rather than an empty rectangle. Like a native view it
// sits above the drawn scene and takes the touches that land on it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <velmora/engine/backend.h>
#include <velmora/engine/web_view.h>

namespace velmora::engine::sdl {

class TreePainter;

/// A web view met while painting, with where it stands on the output.
struct PaintedWebView {
  std::weak_ptr<const WebView> view;
  Transform world;  ///< the view's own coordinates → output pixels
  double alpha = 1;
};

class WebViewStandIn {
 public:
  /// `measurer` measures the panel's texts; `open` opens a URL in the desktop's browser.
  WebViewStandIn(Backend& measurer, std::function<void(const std::string&)> open)
      : measurer_(measurer), open_(std::move(open)) {}

  /// Draws the web views the painter met this frame. `contentFromOutput` maps output pixels back
  /// to content units (for the taps).
  void paint(TreePainter& painter, const std::vector<PaintedWebView>& views, const Transform& contentFromOutput,
             double outputScale, double timeMs);
  /// A touch at content coordinates. True when a web view took it (a tap on one opens its page).
  bool touch(TouchPhase phase, Point content, int id);
  void removed(const WebView& view);

 private:
  struct Panel {
    std::weak_ptr<const WebView> view;
    std::string url;
    double w = 0, h = 0;
    bool background = true;
    GroupPtr tree;
  };
  struct Hit {
    std::weak_ptr<const WebView> view;
    Transform localFromContent;
    Bounds box;
  };
  Panel& panelFor(const WebView& view);
  const WebView* hitAt(Point content) const;

  Backend& measurer_;
  std::function<void(const std::string&)> open_;
  std::map<const WebView*, Panel> panels_;
  std::vector<Hit> hits_;  // topmost last
  std::map<int, const WebView*> down_;
};

}  // namespace velmora::engine::sdl
