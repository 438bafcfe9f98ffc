// The helper of the charge screen (Controller.helper): walks in from the right edge, waits in the
// middle for ten seconds and walks out again, 18 seconds in all. Tapping it is announced on the
// module object as "helper-tapEventListener" (the scene offers a rewarded video); its removal as
// "helper-remove".
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <array>
#include <memory>

namespace velmora::game {

class HelperFigure {
 public:
  static constexpr int walkMs = 4000;
  static constexpr int waitMs = 10000;

  ~HelperFigure();

  /// Appears in `layer` unless it is already there.
  void show(const engine::GroupPtr& layer);
  /// Removes it, if it is there, and announces "helper-remove".
  void hide();
  void move();
  void wait();
  void leave();

  bool isThere() const { return group != nullptr; }

  engine::GroupPtr group;
  /// move1, move2, wait1, wait2.
  std::array<engine::DisplayObjectPtr, 4> frames;

 private:
  void step(int first);
  void stepFrame(int first, bool second);
  engine::TimerHandle waiting_;
};

class Helper : public EventObject {};

/// The module object the helper's events are announced on.
Helper& helper();
/// `helper.new`.
std::shared_ptr<HelperFigure> newHelper();

}  // namespace velmora::game
