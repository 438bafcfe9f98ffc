/*
 * Takes a figure through a timed life: show builds it and calls move, whose end calls wait, whose
 * timer calls leave, whose end calls hide. Two transitions run side by side, tag "move" for the
 * group's position and tag "step" for swapping pictures. move, wait, leave and hide return at once
 * when group is null, so a call after removal does nothing.
 */
#include "game/controller/helper.h"

#include "game/controller/sound.h"
#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/transition.h>

namespace velmora::game {

Helper& helper() { return package::loaded<Helper>(); }

std::shared_ptr<HelperFigure> newHelper() { return std::make_shared<HelperFigure>(); }

// Takes the figure off the screen without announcing "helper-remove"; with no platform left it
// does nothing.
HelperFigure::~HelperFigure() {
  if (!hasPlatform()) return;
  timers().cancel(waiting_);
  if (group) group->removeSelf();
}

void HelperFigure::show(const engine::GroupPtr& layer) {
  if (group) return;
  const MainConfig& config = mainConfig();
  group = display().newGroup(layer);
  group->name = "helper";
  group->value = "helper";
  const char* names[] = {"move1", "move2", "wait1", "wait2"};
  for (int i = 0; i < 4; ++i) {
    engine::DisplayObjectPtr picture = newImage(group, config.ImgDir + "charge/helper/" + names[i] + ".png");
    picture->anchorX = 0.5;
    picture->anchorY = 1;
    picture->x = 0;
    picture->y = 0;
    picture->isVisible = false;
    frames[i] = picture;
  }
  group->x = config._W;
  group->y = config._H - 300;
  group->addEventListener("tap", [this](const engine::TouchEvent&) {
    sound().play("push");
    Event tapped("helper-tapEventListener", Json{{"value", "helper"}});
    tapped.target = group;
    helper().dispatchEvent(tapped);
    return true;
  });
  group->addEventListener("touch", [](const engine::TouchEvent&) { return true; });
  move();
}

// One 500 ms frame of a step; the chain runs until the next step cancels the tag "step".
void HelperFigure::stepFrame(int first, bool second) {
  if (!group) return;
  frames[first]->isVisible = !second;
  frames[first + 1]->isVisible = second;
  engine::TransitionDef def;
  def.time = 500;
  // The target equals the present alpha, so nothing fades: the transition is just a 500 ms clock,
  // giving 8 pictures in a 4000 ms walk.
  def.alpha = frames[first]->alpha;
  def.tag = "step";
  def.onComplete = [this, first, second](const engine::DisplayObjectPtr&) { stepFrame(first, !second); };
  transitions().to(frames[first], def);
}

// first is 0 for the walking pair and 2 for the waiting pair. The old chain is cancelled first,
// otherwise two chains would toggle pictures at once.
void HelperFigure::step(int first) {
  transitions().cancel("step");
  for (const engine::DisplayObjectPtr& frame : frames) frame->isVisible = false;
  stepFrame(first, false);
}

void HelperFigure::move() {
  if (!group) return;
  step(0);
  engine::TransitionDef def;
  def.time = walkMs;
  def.x = mainConfig()._W / 2;
  def.tag = "move";
  def.onComplete = [this](const engine::DisplayObjectPtr&) { wait(); };
  transitions().to(group, def);
}

void HelperFigure::wait() {
  if (!group) return;
  step(2);
  // A second call starts the wait again instead of leaving two timers running.
  timers().cancel(waiting_);
  waiting_ = timers().performWithDelay(waitMs, [this](const engine::TimerEvent&) { leave(); });
}

void HelperFigure::leave() {
  if (!group) return;
  group->xScale = -1;
  step(0);
  engine::TransitionDef def;
  def.time = walkMs;
  def.x = mainConfig()._W;
  def.tag = "move";
  def.onComplete = [this](const engine::DisplayObjectPtr&) { hide(); };
  transitions().to(group, def);
}

void HelperFigure::hide() {
  if (!group) return;
  timers().cancel(waiting_);
  waiting_ = {};
  transitions().cancel(group);
  for (const engine::DisplayObjectPtr& frame : frames) transitions().cancel(frame);
  group->removeSelf();
  // Cleared before the event goes out, so a listener sees isThere() false and can call show again.
  group = nullptr;
  helper().dispatchEvent(Event("helper-remove"));
}

}  // namespace velmora::game
