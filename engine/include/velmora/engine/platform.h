#pragma once
/// \file
/// The one facade the game sees. It owns every engine service and runs the frame step:
///   step(ms): advance the virtual time → network completions → timers → physics → transitions
///             and scroll animations → enterFrame listeners → backend present.
/// Everything runs on the thread that calls step() and the input entry points.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "velmora/engine/alert.h"
#include "velmora/engine/audio.h"
#include "velmora/engine/backend.h"
#include "velmora/engine/device.h"
#include "velmora/engine/digest.h"
#include "velmora/engine/display.h"
#include "velmora/engine/fatal.h"
#include "velmora/engine/http.h"
#include "velmora/engine/input.h"
#include "velmora/engine/json.h"
#include "velmora/engine/notifications.h"
#include "velmora/engine/physics.h"
#include "velmora/engine/push.h"
#include "velmora/engine/random.h"
#include "velmora/engine/redraw.h"
#include "velmora/engine/runtime.h"
#include "velmora/engine/scene.h"
#include "velmora/engine/scroll_view.h"
#include "velmora/engine/storage.h"
#include "velmora/engine/timer.h"
#include "velmora/engine/transition.h"
#include "velmora/engine/wall_clock.h"
#include "velmora/engine/web_view.h"

namespace velmora::engine {

struct PlatformConfig {
  DeviceProfile device{};
  std::uint64_t randomSeed = 1;
  double frameRate = 60;
};

class Platform {
 public:
  Platform(Backend& backend, PlatformConfig config = {});
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Display& display() { return display_; }
  Transitions& transition() { return transitions_; }
  Timers& timer() { return timers_; }
  Runtime& runtime() { return runtime_; }
  SceneManager& scenes() { return scenes_; }
  Alerts& alerts() { return alerts_; }
  Storage& storage() { return storage_; }
  Http& network() { return http_; }
  WebPages& webPages() { return webPages_; }
  Audio& audio() { return audio_; }
  Physics& physics() { return physics_; }
  Input& input() { return input_; }
  const DeviceProfile& device() const { return device_; }
  /// Changing the profile later only changes what the game reads from now on.
  void setDevice(DeviceProfile device) { device_ = std::move(device); }
  WallClock& clock() { return clock_; }
  Random& random() { return random_; }
  Backend& backend() { return backend_; }
  /// "Something on screen changed": backends that draw only on change ask it every frame, and
  /// anything that changes the picture outside the display tree raises it.
  RedrawWatch& redraw() { return redraw_; }
  /// Local reminders; the backend's notification center shows them and takes them over at exit.
  LocalNotifications& notifications() { return notifications_; }
  PushService& push() { return push_; }
  double frameRate() const { return frameRate_; }

  /// Opens a URL through the system. False when nothing could open it.
  bool openURL(const std::string& url);
  /// Captures `object` into a JPEG document (atomically). False on failure.
  bool capture(const DisplayObjectPtr& object, std::string_view name, BaseDir base = BaseDir::documents,
               CaptureOptions options = {});
  /// The phone's back key (Escape on the desktop). The front alert takes it as its last button;
  /// otherwise the back handler (the game's: popups, overlays, the quit question) gets it. False
  /// when nobody took it: the backend then closes the app, as a phone does.
  bool back();
  void setBackHandler(std::function<bool()> handler) { backHandler_ = std::move(handler); }
  /// The app asks to be closed; the backend ends its run. `exitRequested` stays true after.
  void requestExit();
  bool exitRequested() const { return exitRequested_; }
  /// Raises a system event (backends: suspend, resume, exit, opened by URL).
  void dispatchSystemEvent(const SystemEvent& event);

  /// Advances virtual time by `deltaMs` and runs one frame.
  void step(double deltaMs);
  /// Runs one frame at absolute time `timeMs` (not before the current time).
  void stepTo(double timeMs);
  double timeMs() const { return now_; }
  std::int64_t frameCount() const { return frame_; }

 private:
  Backend& backend_;
  DeviceProfile device_;
  double frameRate_;
  Storage storage_;
  Display display_;
  Input input_;
  Transitions transitions_;
  Timers timers_;
  Runtime runtime_;
  SceneManager scenes_;
  Alerts alerts_;
  Http http_;
  WebPages webPages_{http_};
  Audio audio_;
  Physics physics_;
  WallClock clock_;
  Random random_;
  RedrawWatch redraw_;
  std::function<bool()> backHandler_{};
  bool exitRequested_ = false;
  LocalNotifications notifications_;
  PushService push_;
  double now_ = 0;
  std::int64_t frame_ = 0;
};

}  // namespace velmora::engine
