#include "game/module/modal_queue.h"

#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/timer.h>

#include <algorithm>
#include <memory>

namespace velmora::game {

ModalQueue& modalQueue() { return package::loaded<ModalQueue>(); }

ModalQueue::ModalQueue() {
  frameListener_ = runtime().addEnterFrameListener([this](const engine::EnterFrameEvent&) { frame(); });
}

ModalQueue::~ModalQueue() {
  if (!hasPlatform()) return;
  runtime().removeEventListener(frameListener_);
  for (const auto& [turn, timer] : delays_) timers().cancel(engine::TimerHandle{timer});
}

engine::AlertHandle ModalQueue::popup(std::function<engine::GroupPtr()> show) {
  // The handle is known only once queued, and the turn may come at once.
  auto self = std::make_shared<engine::AlertHandle>();
  bool early = false;
  auto start = [this, self, &early, show = std::move(show)]() mutable {
    if (!*self) {
      early = true;
      return;
    }
    engine::GroupPtr group = show ? show() : nullptr;
    if (group && group->isVisibleInTree()) {
      shown_.push_back({*self, group});
    } else {
      alerts().endTurn(*self);
    }
  };
  auto shared = std::make_shared<decltype(start)>(std::move(start));
  *self = alerts().queueTurn([shared] { (*shared)(); });
  if (early) (*shared)();
  return *self;
}

engine::AlertHandle ModalQueue::after(int ms, std::function<void()> show) {
  auto self = std::make_shared<engine::AlertHandle>();
  bool early = false;
  auto start = [this, self, &early, ms, show = std::move(show)]() {
    if (!*self) {
      early = true;
      return;
    }
    engine::AlertHandle turn = *self;
    engine::TimerHandle timer = timers().performWithDelay(ms, [this, turn, show](const engine::TimerEvent&) {
      std::erase_if(delays_, [&](const auto& d) { return d.first == turn; });
      alerts().endTurn(turn, show);
    });
    delays_.emplace_back(turn, timer.id);
  };
  auto shared = std::make_shared<decltype(start)>(std::move(start));
  *self = alerts().queueTurn([shared] { (*shared)(); });
  if (early) (*shared)();
  return *self;
}

void ModalQueue::withdraw(engine::AlertHandle turn) {
  if (!turn) return;
  for (auto it = delays_.begin(); it != delays_.end(); ++it) {
    if (it->first == turn) {
      timers().cancel(engine::TimerHandle{it->second});
      delays_.erase(it);
      break;
    }
  }
  std::erase_if(shown_, [&](const Shown& s) { return s.turn == turn; });
  alerts().endTurn(turn);
}

void ModalQueue::over(engine::AlertHandle turn, const std::function<void()>& fn) { alerts().over(turn, fn); }

bool ModalQueue::queued(engine::AlertHandle turn) const { return turn && alerts().queued(turn); }

bool ModalQueue::busy() const { return !alerts().empty(); }

void ModalQueue::frame() {
  std::vector<engine::AlertHandle> gone;
  for (const Shown& s : shown_) {
    if (!s.group || !s.group->isVisibleInTree()) gone.push_back(s.turn);
  }
  for (engine::AlertHandle turn : gone) {
    std::erase_if(shown_, [&](const Shown& s) { return s.turn == turn; });
    alerts().endTurn(turn);
  }
}

}  // namespace velmora::game
