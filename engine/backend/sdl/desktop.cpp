#include "desktop.h"

#include <SDL.h>

#include <algorithm>

namespace velmora::engine::sdl {

namespace {

SdlConfig withContent(SdlConfig sdl, const DeviceProfile& device) {
  sdl.contentWidth = device.contentWidth;
  sdl.contentHeight = device.actualContentHeight;
  return sdl;
}

}  // namespace

Desktop::Desktop(DesktopConfig config)
    : config_(std::move(config)),
      backend_(std::make_unique<SdlBackend>(withContent(config_.sdl, config_.platform.device))),
      platform_(std::make_unique<Platform>(*backend_, config_.platform)) {}

Desktop::~Desktop() {
  // The platform goes first: its shutdown still talks to the backend.
  platform_.reset();
  backend_.reset();
}

void Desktop::runFrameAt(double timeMs) {
  backend_->pumpEvents();
  ++frame_;
  platform_->stepTo(timeMs);
}

void Desktop::advance(std::int64_t ms) {
  targetMs_ += std::max<std::int64_t>(ms, 0);
  // Frame n is due at n × 1000 / 60 ms, kept in integers so 60 frames are exactly one second.
  while ((frame_ + 1) * 1000 / 60 <= targetMs_) runFrameAt(static_cast<double>((frame_ + 1) * 1000) / 60.0);
}

bool Desktop::tap(double x, double y) {
  return backend_->tap(x, y);
}

bool Desktop::settleNetwork(int timeoutMs) {
  Http& http = platform_->network();
  const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
  for (;;) {
    http.deliver();
    if (http.inFlight() == 0) return true;
    const Uint64 now = SDL_GetTicks64();
    if (now >= deadline) return false;
    http.waitForCompletion(static_cast<int>(deadline - now));
  }
}

bool Desktop::answerAlert(int index) {
  const auto bounds = backend_->alertLayer().buttonBounds(index);
  if (!backend_->alertLayer().active() || !bounds) return false;
  tap((bounds->xMin + bounds->xMax) / 2, (bounds->yMin + bounds->yMax) / 2);
  return true;
}

bool Desktop::stepRealTime(double nowMs) {
  backend_->pumpEvents();
  if (backend_->quitRequested()) return false;
  const double frameMs = 1000.0 / platform_->frameRate();
  if (backend_->isSuspended() || lastRealMs_ < 0) {
    lastRealMs_ = nowMs - frameMs;
    if (backend_->isSuspended()) return true;
  }
  platform_->step(std::clamp(nowMs - lastRealMs_, 0.0, config_.maxStepMs));
  lastRealMs_ = nowMs;
  ++frame_;
  return true;
}

int Desktop::run() {
  if (!ok()) {
    SDL_Log("cannot start: %s", backend_->error().c_str());
    return 1;
  }
  const double frameMs = 1000.0 / platform_->frameRate();
  const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  auto now = [&] { return static_cast<double>(SDL_GetPerformanceCounter()) / ticksPerMs; };
  double last = now();
  double next = last + frameMs;
  while (true) {
    backend_->pumpEvents();
    if (backend_->quitRequested()) break;
    if (backend_->isSuspended()) {
      // Nothing moves while the app is in the background; the clock picks up where it stopped.
      backend_->waitEvent(100);
      last = now();
      next = last + frameMs;
      continue;
    }
    const double t = now();
    platform_->step(std::clamp(t - last, 0.0, config_.maxStepMs));
    last = t;
    ++frame_;
    // A present that waited for the display's refresh paced this frame; anything else (presents
    // that return at once, a frame that drew nothing) sleeps to the next frame by the clock.
    if (backend_->pacing() == Pacing::measuring) {
      next = now() + frameMs;
    } else if (!backend_->pacedByVsync()) {
      const double wait = next - now();
      if (wait > 1) SDL_Delay(static_cast<Uint32>(wait));
      // A frame that overran starts the next period now instead of catching up with a burst.
      next = std::max(next + frameMs, now());
    } else {
      next = now() + frameMs;
    }
  }
  return 0;
}

}  // namespace velmora::engine::sdl
