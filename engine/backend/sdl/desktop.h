#pragma once
/// \file
/// The desktop driver: a platform on the SDL backend, run either in real time in a window
/// (`run`) or stepped like the headless driver (`advance`: frames at exactly n × 1000 / 60 ms)
/// so a script or a test can tap, answer alerts and take screenshots offscreen.

#include <cstdint>
#include <filesystem>
#include <memory>

#include <velmora/engine/platform.h>

#include "sdl_backend.h"

namespace velmora::engine::sdl {

struct DesktopConfig {
  PlatformConfig platform;
  SdlConfig sdl;
  /// Longest step the real-time loop takes: after a stall (a dragged window, a slow frame) the
  /// game clock moves on by at most this, so a late frame never makes the game run fast.
  double maxStepMs = 100;
};

class Desktop {
 public:
  /// The content area follows the device profile (width, actual content height).
  explicit Desktop(DesktopConfig config = {});
  ~Desktop();

  Platform& platform() { return *platform_; }
  SdlBackend& backend() { return *backend_; }
  bool ok() const { return backend_->ok(); }

  /// Runs frames in real time until the window closes; 0 on a clean exit.
  int run();
  /// One real-time frame for a host that owns the loop (the browser's animation frames): pumps
  /// events and steps by the time since the previous call (`nowMs`, any steady clock). False once
  /// the game asked to quit.
  bool stepRealTime(double nowMs);

  /// Advances by `ms`, running every 60 fps frame that falls due (events pumped before each).
  void advance(std::int64_t ms);
  std::int64_t frames() const { return frame_; }

  /// A finger at content coordinates: began then ended (the engine follows with the tap). True
  /// when something took it: a listener consumed the tap, or the dialog or a web view was hit.
  bool tap(double x, double y);
  /// Waits (real time, up to `timeoutMs`) until no request is in flight, delivering the answers
  /// without moving the game's clock. False on time-out.
  bool settleNetwork(int timeoutMs = 5000);
  /// The game's wall clock starts at `epochSeconds` and moves with the game's clock.
  void setWallClock(std::int64_t epochSeconds) { backend_->setWallClock(epochSeconds); }
  /// Chooses button `index` (1-based) of the alert on screen by tapping it. False when no alert
  /// is up or it has no such button.
  bool answerAlert(int index);
  bool screenshot(const std::filesystem::path& file) { return backend_->screenshot(file); }

 private:
  void runFrameAt(double timeMs);
  DesktopConfig config_;
  std::unique_ptr<SdlBackend> backend_;
  std::unique_ptr<Platform> platform_;
  std::int64_t targetMs_ = 0;
  std::int64_t frame_ = 0;
  double lastRealMs_ = -1;
};

}  // namespace velmora::engine::sdl
