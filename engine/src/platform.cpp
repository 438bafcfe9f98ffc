#include "velmora/engine/platform.h"

#include <cstdio>
#include <system_error>

namespace velmora::engine {

Platform::Platform(Backend& backend, PlatformConfig config)
    : backend_(backend),
      device_(std::move(config.device)),
      frameRate_(config.frameRate),
      display_(backend, storage_, device_.contentWidth, device_.actualContentHeight),
      input_(display_),
      scenes_(display_),
      alerts_(backend),
      audio_(backend, storage_),
      clock_([&backend] { return backend.wallClockMs(); }, [&backend](std::int64_t t) { return backend.utcOffsetSeconds(t); }),
      random_(config.randomSeed),
      notifications_(backend.notificationCenter(), clock_, storage_),
      push_(http_, storage_, timers_, device_) {
  http_.setClock([this] { return now_; });
  scenes_.setChangeListener([this] { input_.screenChanged(); });
  backend_.attach(*this);
}

// Ending the app hands the reminders still pending to the system, as a phone keeps them.
Platform::~Platform() {
  // Runs while the HTTP and timer services still exist, because stop() cancels a request and a
  // timer in them.
  push_.stop();
  notifications_.close();
}

bool Platform::openURL(const std::string& url) { return backend_.openURL(url); }

bool Platform::capture(const DisplayObjectPtr& object, std::string_view name, BaseDir base, CaptureOptions options) {
  if (!object || base == BaseDir::resource) return false;
  const auto target = storage_.pathFor(name, base);
  if (!target || name.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(target->parent_path(), ec);
  // The backend writes beside the target and the rename publishes it whole.
  const auto temp = target->parent_path() / ("." + target->filename().string() + ".tmp-capture");
  if (!backend_.capture(*object, temp, options)) {
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, *target, ec);
  if (ec) {
    std::fprintf(stderr, "capture: cannot move the picture to %s: %s\n", target->c_str(), ec.message().c_str());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

void Platform::dispatchSystemEvent(const SystemEvent& event) { runtime_.dispatch(event); }

bool Platform::back() {
  // An open alert gets the back key first. False means that neither an alert nor a handler took
  // it.
  if (alerts_.answerBack()) return true;
  return backHandler_ && backHandler_();
}

void Platform::requestExit() {
  exitRequested_ = true;
  backend_.requestExit();
}

// A negative or NaN delta counts as 0: the frame still runs, but the clock stands still.
void Platform::step(double deltaMs) { stepTo(now_ + (deltaMs > 0 ? deltaMs : 0)); }

void Platform::stepTo(double timeMs) {
  // Time never runs backwards: with now_ at 500, stepTo(480) runs another frame at 500.
  if (timeMs > now_) now_ = timeMs;
  ++frame_;
  // The clocks are set before deliver(), since an answer's callback may start a timer, as the push
  // retry does, and it must count from this frame's time.
  input_.setNow(now_);
  timers_.setNow(now_);
  transitions_.setNow(now_);
  http_.deliver();
  timers_.update(now_);
  notifications_.update();
  physics_.update(now_);
  transitions_.update(now_);
  display_.update(now_);
  webPages_.update(display_.webViews());
  // Listeners run after the updates but before present(), so what they change on the stage is
  // still in this frame's picture.
  runtime_.dispatch(EnterFrameEvent{now_, frame_});
  backend_.present(*display_.stage(), FrameInfo{frame_, now_});
}

}  // namespace velmora::engine
