#include "velmora/engine/timer.h"

#include <algorithm>
#include <iterator>

#include "velmora/engine/fatal.h"

namespace velmora::engine {

TimerHandle Timers::performWithDelay(int delayMs, TimerListener listener, int iterations) {
  if (!listener) fatal("performWithDelay: no listener given");
  auto item = std::make_unique<Item>();
  item->id = nextId_++;
  item->delay = std::max(1, delayMs);
  item->due = now_ + item->delay;
  item->iterations = iterations;
  item->listener = std::move(listener);
  const TimerHandle handle{item->id};
  items_.push_back(std::move(item));
  return handle;
}

bool Timers::cancel(TimerHandle handle) {
  for (auto& item : items_) {
    if (item->id == handle.id && !item->cancelled) {
      item->cancelled = true;
      return true;
    }
  }
  return false;
}

void Timers::cancelAll() {
  for (auto& item : items_) item->cancelled = true;
}

void Timers::pause(TimerHandle handle) {
  for (auto& item : items_) {
    if (item->id == handle.id && !item->cancelled && item->pausedRemaining < 0) item->pausedRemaining = item->due - now_;
  }
}

void Timers::resume(TimerHandle handle) {
  for (auto& item : items_) {
    if (item->id == handle.id && !item->cancelled && item->pausedRemaining >= 0) {
      item->due = now_ + item->pausedRemaining;
      item->pausedRemaining = -1;
    }
  }
}

bool Timers::isActive(TimerHandle handle) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i->id == handle.id && !i->cancelled; });
}

std::size_t Timers::active() const {
  return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const auto& i) { return !i->cancelled; }));
}

void Timers::update(double nowMs) {
  for (;;) {
    // The earliest due occurrence goes first; equal times go in creation order.
    Item* next = nullptr;
    for (const auto& item : items_) {
      if (item->cancelled || item->pausedRemaining >= 0 || item->due > nowMs) continue;
      if (!next || item->due < next->due) next = item.get();
    }
    if (!next) break;
    // Time stands at the due time while it fires, so a timer started from a listener is due
    // exactly its delay later.
    now_ = next->due;
    ++next->count;
    const TimerEvent event{next->count, next->due, TimerHandle{next->id}};
    if (next->iterations > 0 && next->count >= next->iterations) {
      next->cancelled = true;
    } else {
      next->due += next->delay;
    }
    TimerListener fn = next->listener;  // the listener may cancel its own timer
    fn(event);
  }
  now_ = nowMs;
  // Ended timers leave the list before they are freed: freeing a listener frees what it holds,
  // and a destructor there may cancel or start timers, which must find the list whole.
  auto ended = std::stable_partition(items_.begin(), items_.end(), [](const auto& i) { return !i->cancelled; });
  std::vector<std::unique_ptr<Item>> freed(std::make_move_iterator(ended), std::make_move_iterator(items_.end()));
  items_.erase(ended, items_.end());
}

Timers::~Timers() {
  // The same on the way out: what the listeners hold is freed with the list already empty.
  std::vector<std::unique_ptr<Item>> freed = std::move(items_);
  items_.clear();
}

}  // namespace velmora::engine
