/*
 * Keeps a queue of alerts and shows one at a time: the front is on the screen, the rest wait in
 * the order they were asked for. A cancel or an answer takes the dialog down if it is the one
 * shown, then drops the entry, runs its callback and presents the new front.
 */
#include "velmora/engine/alert.h"

#include <algorithm>

#include "velmora/engine/backend.h"

namespace velmora::engine {

AlertHandle Alerts::showAlert(AlertDef def) {
  if (def.buttons.empty()) def.buttons.emplace_back("OK");
  const AlertHandle handle{nextId_++};
  queue_.push_back({AlertInfo{handle, std::move(def.title), std::move(def.message), std::move(def.buttons),
                              std::move(def.picture), std::move(def.link)},
                    std::move(def.onComplete)});
  presentFront();
  return handle;
}

void Alerts::presentFront() {
  // Both a callback that shows an alert and `finish` after it get here; `presented_` keeps the
  // same front from being presented twice.
  if (queue_.empty() || queue_.front().info.handle.id == presented_) return;
  presented_ = queue_.front().info.handle.id;
  backend_.presentAlert(queue_.front().info);
}

void Alerts::finish(std::deque<Item>::iterator it, AlertEvent event) {
  // Moved out first, because the erase destroys the item and invalidates `it`.
  auto done = std::move(it->onComplete);
  queue_.erase(it);
  // The callback may show the next alert; it queues behind those already waiting.
  if (done) done(event);
  presentFront();
}

void Alerts::cancelAlert(AlertHandle handle) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return i.info.handle == handle; });
  if (it == queue_.end()) return;
  if (presented_ == handle.id) backend_.dismissAlert(handle);
  finish(it, AlertEvent{AlertAction::cancelled, 0, handle});
}

bool Alerts::answer(AlertHandle handle, int index) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Item& i) { return i.info.handle == handle; });
  // Button numbers start at 1, so an alert with two buttons accepts 1 and 2.
  if (it == queue_.end() || index < 1 || index > static_cast<int>(it->info.buttons.size())) return false;
  // An answer given here (a driver, a script) takes the dialog off the screen as a tap on it would.
  if (presented_ == handle.id) backend_.dismissAlert(handle);
  finish(it, AlertEvent{AlertAction::clicked, index, handle});
  return true;
}

std::vector<AlertInfo> Alerts::pending() const {
  std::vector<AlertInfo> out;
  for (const Item& i : queue_) out.push_back(i.info);
  return out;
}

}  // namespace velmora::engine
