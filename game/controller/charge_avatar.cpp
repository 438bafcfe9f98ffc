/*
 * Animates the player figure in a loop of walking and resting. activate starts the frame swapping
 * and a move to a random point; the finished move calls stop, which waits 1 to 5 seconds and calls
 * activate again. A touch cuts in through move with its own target, and explode breaks the loop to
 * play a potion's end before returning to stop. The random id in the transition tags keeps one
 * figure from cancelling another's walk.
 */
#include "game/controller/charge_avatar.h"

#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/module/stringutil.h"

#include <velmora/engine/transition.h>

#include <cmath>

namespace velmora::game {

std::shared_ptr<ChargeAvatar> newChargeAvatar() { return std::make_shared<ChargeAvatar>(); }

ChargeAvatar::ChargeAvatar() : id_(stringRandom(7, "%l%d")) {}

ChargeAvatar::~ChargeAvatar() {
  if (!hasPlatform()) return;
  timers().cancel(wander_);
  transitions().cancel("move-" + id_);
  transitions().cancel("avatar-" + id_);
}

engine::GroupPtr ChargeAvatar::create(const engine::GroupPtr& parent) {
  const MainConfig& config = mainConfig();
  group = display().newGroup(parent);
  group->name = "charge_avatar";
  for (int i = 0; i < 4; ++i) {
    engine::DisplayObjectPtr picture = newImage(group, config.ImgDir + "charge/player/" + std::to_string(i + 1) + ".png");
    picture->anchorX = 0.5;
    picture->anchorY = 0.5;
    picture->x = 0;
    picture->y = 0;
    frames[i] = picture;
  }
  only(1);
  group->x = config._W / 2;
  group->y = config._H / 2;
  activate();
  return group;
}

void ChargeAvatar::only(int frame) {
  for (int i = 0; i < 4; ++i) {
    if (frames[i]) frames[i]->isVisible = (i + 1 == frame);
  }
}

int ChargeAvatar::frameShown() const {
  for (int i = 0; i < 4; ++i) {
    if (frames[i] && frames[i]->isVisible) return i + 1;
  }
  return 0;
}

// One 500 ms step of the walk: the step ends by showing the other walking frame and starting the
// next step, until deactivate cancels the tag.
void ChargeAvatar::walkStep(bool second) {
  if (!group || !frames[0]) return;
  engine::TransitionDef def;
  def.time = 500;
  // The target alpha is the one the frame already has, so nothing fades: the transition serves as
  // a 500 ms timer that can be cancelled by its tag.
  def.alpha = frames[0]->alpha;
  def.tag = "avatar-" + id_;
  def.onComplete = [this, second](const engine::DisplayObjectPtr&) {
    only(second ? 2 : 1);
    walkStep(!second);
  };
  transitions().to(frames[0], def);
}

void ChargeAvatar::activate(std::optional<double> x, std::optional<double> y) {
  // Without this, a second call would leave two step chains swapping frames at once.
  deactivate();
  cancel();
  walkStep(true);
  move(x, y);
}

void ChargeAvatar::deactivate() {
  transitions().cancel("avatar-" + id_);
  only(1);
}

void ChargeAvatar::cancel() {
  transitions().cancel("move-" + id_);
  timers().cancel(wander_);
  wander_ = {};
}

void ChargeAvatar::move(std::optional<double> x, std::optional<double> y, std::optional<int> duration,
                        std::function<void()> callback) {
  cancel();
  if (!group || !group->isOnStage()) return;
  const MainConfig& config = mainConfig();
  // A missing coordinate is drawn at random inside the margins, each on its own: a width of 640
  // gives x from 50 to 590.
  double tx = x ? *x : static_cast<double>(random::between(50, static_cast<std::int64_t>(config._W) - 50));
  double ty = y ? *y : static_cast<double>(random::between(400, static_cast<std::int64_t>(config._H) - 280));
  double distance = std::hypot(tx - group->x, ty - group->y);
  // The pictures face left: mirrored, the figure faces right; it stops beside the point.
  if (group->x <= tx) {
    group->xScale = -1;
    tx += 100;
  } else {
    group->xScale = 1;
    tx -= 100;
  }
  engine::TransitionDef def;
  // The distance was measured to the point itself, before the 100 was added. From x 100 to a point
  // at 500 on the same height, the time is that for 400 while the figure ends at 600. A given
  // duration replaces this.
  def.time = duration ? *duration : static_cast<int>(distance / speed * 1000);
  def.x = tx;
  def.y = ty;
  def.tag = "move-" + id_;
  def.onComplete = [this, callback](const engine::DisplayObjectPtr&) {
    if (callback) callback();
    stop();
  };
  transitions().to(group, def);
}

void ChargeAvatar::stop() {
  if (!group || !group->isOnStage()) return;
  deactivate();
  timers().cancel(wander_);
  wander_ = timers().performWithDelay(static_cast<int>(random::between(1000, 5000)),
                                      [this](const engine::TimerEvent&) { activate(); });
}

// Shows frame 3 while the potion rises 150 in 500 ms, then frame 4 while it grows by 1.2 and
// fades. The callback runs after the fade, and stop follows a second later. A potion already off
// the stage returns early without the callback.
void ChargeAvatar::explode(const engine::DisplayObjectPtr& potion, std::function<void()> callback) {
  if (!potion || !potion->isOnStage()) return;
  cancel();
  deactivate();
  only(3);
  engine::TransitionDef rise;
  rise.time = 500;
  rise.y = potion->y - 150;
  rise.onComplete = [this, callback](const engine::DisplayObjectPtr& risen) {
    only(4);
    engine::TransitionDef vanish;
    vanish.time = 500;
    vanish.alpha = 0;
    vanish.xScale = risen->xScale * 1.2;
    vanish.yScale = risen->yScale * 1.2;
    vanish.onComplete = [this, callback](const engine::DisplayObjectPtr&) {
      if (callback) callback();
      timers().cancel(wander_);
      wander_ = timers().performWithDelay(1000, [this](const engine::TimerEvent&) { stop(); });
    };
    transitions().to(risen, vanish);
  };
  transitions().to(potion, rise);
}

void ChargeAvatar::destroy() {
  cancel();
  transitions().cancel("avatar-" + id_);
  if (group) group->removeSelf();
  // With group cleared, walkStep, move and stop return early if called later.
  group = nullptr;
}

}  // namespace velmora::game
