#include "velmora/engine/alert.h"

#include <algorithm>

#include "velmora/engine/backend.h"

namespace velmora::engine {

AlertHandle Alerts::showAlert(AlertDef def) {
  if (def.buttons.empty()) def.buttons.emplace_back("OK");
  const AlertHandle handle{nextId_++};
  enqueue({AlertInfo{handle, std::move(def.title), std::move(def.message), std::move(def.buttons),
                     std::move(def.picture), std::move(def.link)},
           std::move(def.onComplete)});
  presentFront();
  return handle;
}

AlertHandle Alerts::queueTurn(std::function<void()> onTurn) {
  const AlertHandle handle{nextId_++};
  enqueue({AlertInfo{handle}, {}, true, std::move(onTurn)});
  presentFront();
  return handle;
}

void Alerts::enqueue(Item item) {
  if (place_ != Place::back) {
    auto at = std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return i.info.handle.id == anchor_; });
    if (at != queue_.end()) {
      if (place_ == Place::before) {
        item.over = anchor_;
        queue_.insert(at, std::move(item));
      } else {
        queue_.insert(at + 1 + static_cast<std::ptrdiff_t>(placedCount_++), std::move(item));
      }
      return;
    }
  }
  queue_.push_back(std::move(item));
}

void Alerts::placed(Place place, std::uint64_t anchor, const std::function<void()>& fn) {
  const Place outerPlace = place_;
  const std::uint64_t outerAnchor = anchor_;
  const std::size_t outerCount = placedCount_;
  place_ = place;
  anchor_ = anchor;
  placedCount_ = 0;
  fn();
  place_ = outerPlace;
  anchor_ = outerAnchor;
  placedCount_ = outerCount;
}

void Alerts::endTurn(AlertHandle turn, const std::function<void()>& inPlace) {
  auto find = [&] {
    return std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return i.turn && i.info.handle == turn; });
  };
  if (find() == queue_.end()) {
    if (inPlace) inPlace();
    return;
  }
  if (inPlace) placed(Place::behind, turn.id, inPlace);
  auto it = find();
  if (it == queue_.end()) return;  // `inPlace` ended it itself
  queue_.erase(it);
  presentFront();
}

void Alerts::over(AlertHandle turn, const std::function<void()>& fn) {
  if (!fn) return;
  if (!queued(turn)) {
    fn();
    return;
  }
  placed(Place::before, turn.id, fn);
  presentFront();
}

bool Alerts::turnInFront() const { return !queue_.empty() && queue_.front().turn; }

bool Alerts::queued(AlertHandle turn) const {
  return std::any_of(queue_.begin(), queue_.end(), [&](const Item& i) { return i.info.handle == turn; });
}

void Alerts::presentFront() {
  if (queue_.empty() || queue_.front().info.handle.id == presented_) return;
  Item& front = queue_.front();
  presented_ = front.info.handle.id;
  if (!front.turn) {
    backend_.presentAlert(front.info);
    return;
  }
  // The owner shows its thing now; what it queues meanwhile waits behind the turn, and an
  // `endTurn` from inside presents the next one.
  std::function<void()> start = std::move(front.onTurn);
  if (start) start();
}

void Alerts::finish(std::deque<Item>::iterator it, AlertEvent event) {
  auto done = std::move(it->onComplete);
  const std::uint64_t over = it->over;
  queue_.erase(it);
  // The callback may show the next alert; it queues behind those already waiting, or, for a
  // dialog that came over a popup, over that popup again.
  if (done) {
    if (over != 0 && queued(AlertHandle{over})) {
      placed(Place::before, over, [&] { done(event); });
    } else {
      done(event);
    }
  }
  presentFront();
}

void Alerts::cancelAlert(AlertHandle handle) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return !i.turn && i.info.handle == handle; });
  if (it == queue_.end()) return;
  if (presented_ == handle.id) backend_.dismissAlert(handle);
  finish(it, AlertEvent{AlertAction::cancelled, 0, handle});
}

bool Alerts::answer(AlertHandle handle, int index) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return !i.turn && i.info.handle == handle; });
  if (it == queue_.end() || index < 1 || index > static_cast<int>(it->info.buttons.size())) return false;
  // An answer given here (a driver, a script) takes the dialog off the screen as a tap on it would.
  if (presented_ == handle.id) backend_.dismissAlert(handle);
  finish(it, AlertEvent{AlertAction::clicked, index, handle});
  return true;
}

bool Alerts::answerBack() {
  // A popup in front takes the key itself (its close control), not the dialogs behind it.
  if (queue_.empty() || queue_.front().turn) return false;
  const AlertInfo& front = queue_.front().info;
  return answer(front.handle, static_cast<int>(front.buttons.size()));
}

std::vector<AlertInfo> Alerts::pending() const {
  std::vector<AlertInfo> out;
  for (const Item& i : queue_) {
    if (!i.turn) out.push_back(i.info);
  }
  return out;
}

}  // namespace velmora::engine
