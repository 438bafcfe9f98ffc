// What is in front of the player, one thing at a time: native alerts, the popups the screens draw
// (the new-icon popup, the short story, the level-up panel) and the delays that lead to a dialog
// all take their turn in the engine's alert queue, in the order they were asked for. A popup's
// turn ends when its group leaves the screen (removed or hidden), so a popup that a scene change
// takes away never holds the queue.
#pragma once

#include <velmora/engine/alert.h>
#include <velmora/engine/display.h>
#include <velmora/engine/runtime.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::game {

class ModalQueue {
 public:
  ModalQueue();
  ~ModalQueue();
  ModalQueue(const ModalQueue&) = delete;
  ModalQueue& operator=(const ModalQueue&) = delete;

  /// A popup drawn by the game: `show` runs when nothing is in front of it and returns the group
  /// it put up (null: nothing to show any more, the turn ends at once). The turn lasts while that
  /// group is on screen.
  engine::AlertHandle popup(std::function<engine::GroupPtr()> show);
  /// A dialog due `ms` after it can be shown: the turn is held for the delay, then `show` runs
  /// and what it queues takes the turn's place. The delay counts from the turn's coming.
  engine::AlertHandle after(int ms, std::function<void()> show);
  /// A popup's own dialogs (its share sheet, the answer to its claim) come over it rather than
  /// behind it: see `engine::Alerts::over`.
  void over(engine::AlertHandle turn, const std::function<void()>& fn);
  /// A turn given back before its end (its screen is left): a waiting one never runs, a delay in
  /// progress runs nothing, a popup's turn ends. Unknown handles are ignored.
  void withdraw(engine::AlertHandle turn);
  /// True while `turn` waits or is in front.
  bool queued(engine::AlertHandle turn) const;
  /// True while a popup or a delay is in front, or while an alert is up.
  bool busy() const;

 private:
  struct Shown {
    engine::AlertHandle turn;
    engine::GroupPtr group;
  };
  void frame();
  std::vector<Shown> shown_;
  std::vector<std::pair<engine::AlertHandle, std::uint64_t>> delays_;
  engine::ListenerId frameListener_ = 0;
};

ModalQueue& modalQueue();

}  // namespace velmora::game
