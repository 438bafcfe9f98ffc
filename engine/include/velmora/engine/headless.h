#pragma once
/// \file
/// The deterministic headless backend and its driver. Nothing moves until `advance` is called;
/// frames step at 60 fps with exact integer bookkeeping (frame n runs at n × 1000 / 60 ms, so
/// 60 frames are exactly 1000 ms). The wall clock starts at a settable time and moves with the
/// virtual clock. The driver inspects the tree, injects touches at content coordinates, answers
/// alerts, and records what was opened, played, captured and shown in web views.
///
/// Text metric: a full-width character (CJK, kana, full-width forms) is fontSize wide, any other
/// character 0.55 × fontSize; lines are 1.2 × fontSize high and wrap at the wrap width.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmora/engine/backend.h"
#include "velmora/engine/headless_notifications.h"
#include "velmora/engine/platform.h"

namespace velmora::engine {

/// One entry of the audio log.
struct AudioRecord {
  enum class Action { load, play, stop, fadeOut, volume } action = Action::play;
  std::string file{};  ///< file of the sound (load, play)
  int channel = 0;
  int loops = 0;     ///< play: extra repetitions, -1 endless
  int ms = 0;        ///< fadeOut: duration; play: fade-in
  double volume = 0; ///< volume
  double time = 0;   ///< virtual ms
};
std::string_view audioActionName(AudioRecord::Action action);

struct CaptureRecord {
  std::filesystem::path file{};
  Bounds bounds{};
  CaptureOptions options{};
};

/// What the driver sees of one object.
struct ObjectInfo {
  ObjectKind kind = ObjectKind::group;
  std::string name{};
  std::string value{};
  std::string text{};   ///< text objects
  std::string image{};  ///< images: the path as requested
  Point position{};     ///< content coordinates of the anchor point
  Bounds bounds{};      ///< content bounds
  bool visible = false;  ///< itself and every ancestor
  double alpha = 0;      ///< product of the alphas down from the stage
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();

  void attach(Platform& platform) override;
  void present(const Group& stage, const FrameInfo& frame) override;
  TextLayout measureText(const TextStyle& style, std::string_view text, double wrapWidth) override;
  int loadSound(const std::filesystem::path& file) override;
  void playSound(int soundId, int channel, int loops, int fadeInMs) override;
  void stopChannel(int channel) override;
  void fadeOutChannel(int channel, int ms) override;
  void setChannelVolume(int channel, double volume) override;
  bool openURL(const std::string& url) override;
  void presentAlert(const AlertInfo& alert) override;
  void dismissAlert(AlertHandle handle) override;
  void webViewRemoved(const WebView& view) override;
  bool capture(const DisplayObject& object, const std::filesystem::path& file, const CaptureOptions& options) override;
  std::int64_t wallClockMs() override;
  int utcOffsetSeconds(std::int64_t epochSeconds) override;
  NotificationCenter& notificationCenter() override { return notifications_; }

  // books
  const HeadlessNotificationCenter& notificationBooks() const { return notifications_; }
  const std::vector<std::string>& openedUrls() const { return urls_; }
  const std::vector<AudioRecord>& audioLog() const { return audio_; }
  const std::vector<CaptureRecord>& captures() const { return captures_; }
  std::int64_t framesPresented() const { return frames_; }
  std::size_t lastFrameObjects() const { return lastObjects_; }
  /// openURL answers this (default true: something opened it).
  void setUrlOpenResult(bool ok) { urlResult_ = ok; }

  void setWallClock(std::int64_t epochSeconds);
  void setUtcOffset(int seconds) { utcOffset_ = seconds; }

 private:
  friend class Headless;
  Platform* platform_ = nullptr;
  std::vector<std::string> urls_{};
  std::vector<AudioRecord> audio_{};
  std::vector<CaptureRecord> captures_{};
  std::vector<std::string> sounds_{};
  std::vector<int> oneShots_{};
  std::vector<std::pair<int, double>> fades_{};  // channel, virtual ms when the fade ends
  std::int64_t frames_ = 0;
  std::size_t lastObjects_ = 0;
  bool urlResult_ = true;
  std::int64_t wallBaseMs_ = 0;
  double wallBaseVirtual_ = 0;
  int utcOffset_ = 0;
  HeadlessNotificationCenter notifications_{};
};

struct HeadlessConfig {
  PlatformConfig platform{};
  /// Start of the wall clock, seconds since the epoch (default 2026-01-01 00:00:00 UTC).
  std::int64_t wallClock = 1767225600;
  int utcOffsetSeconds = 0;
};

/// The headless driver: a platform on the headless backend plus the inspection and injection
/// the tests and the headless runner use.
class Headless {
 public:
  explicit Headless(HeadlessConfig config = {});
  ~Headless();

  Platform& platform() { return *platform_; }
  HeadlessBackend& backend() { return backend_; }

  // --- time
  /// Advances the virtual clock by `ms`, running every 60 fps frame that falls due.
  void advance(std::int64_t ms);
  void advanceFrames(std::int64_t frames);
  std::int64_t elapsedMs() const { return targetMs_; }
  std::int64_t frames() const { return frame_; }
  void setWallClock(std::int64_t epochSeconds) { backend_.setWallClock(epochSeconds); }
  void setUtcOffset(int seconds) { backend_.setUtcOffset(seconds); }
  /// Waits (real time, up to `timeoutMs`) until no request is in flight, delivering completions
  /// between waits without advancing the virtual clock. False on time-out.
  bool settleNetwork(int timeoutMs = 5000);

  // --- tree
  /// Every object on the stage, depth first in drawing order, matching `pred`.
  std::vector<DisplayObjectPtr> findAll(const std::function<bool(const DisplayObject&)>& pred) const;
  /// The topmost (last drawn) object with that tap value / name / text / image path, or null.
  DisplayObjectPtr findByValue(std::string_view value) const;
  DisplayObjectPtr findByName(std::string_view name) const;
  DisplayObjectPtr findByText(std::string_view text) const;
  DisplayObjectPtr findByImage(std::string_view path) const;
  static ObjectInfo info(const DisplayObject& object);
  /// The tree as JSON: {type, name, value, x, y, width, height, visible, alpha, image, text,
  /// children}. `visibleOnly` leaves out objects that are not visible in the tree.
  Json dumpTree(bool visibleOnly = false) const;
  /// SHA-256 of the full tree dump: equal hashes mean equal screens (golden replays).
  std::string treeHash() const;

  // --- input
  /// A finger at content coordinates: began, ended, then tap. True when the tap was consumed.
  bool tap(double x, double y);
  /// Taps the centre of an object's content bounds. False (no touch) when it is not visible.
  bool tap(const DisplayObjectPtr& object);
  /// began at (x0, y0), `steps` moved events on the straight line, ended at (x1, y1).
  void drag(double x0, double y0, double x1, double y1, int steps = 5);
  bool touch(TouchPhase phase, double x, double y, int id = 0);

  // --- alerts, URLs, web views, audio
  std::vector<AlertInfo> alerts() const;
  /// Chooses button `index` (1-based) of the front alert. False when there is none or the index
  /// is out of range.
  bool answerAlert(int index);
  /// Dismisses the front alert without a button (the back key).
  bool dismissAlert();
  const std::vector<std::string>& openedUrls() const { return backend_.openedUrls(); }
  const std::vector<AudioRecord>& audioLog() const { return backend_.audioLog(); }
  /// Web views on the stage.
  std::vector<std::shared_ptr<WebView>> webViews() const;
  /// Reports a navigation of `view` to its URL listeners; a link is followed (`WebView::followLink`).
  void navigate(const std::shared_ptr<WebView>& view, std::string url, bool isLink = true);

 private:
  void runFrame();
  HeadlessBackend backend_;
  std::unique_ptr<Platform> platform_{};
  std::int64_t targetMs_ = 0;
  std::int64_t frame_ = 0;
};

}  // namespace velmora::engine
