#include "game/controller/charge_avatar.h"

#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/module/stringutil.h"

#include <velmora/engine/transition.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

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
  walk_.reset();
  transitions().cancel("move-" + id_);
  timers().cancel(wander_);
  wander_ = {};
}

void ChargeAvatar::move(std::optional<double> x, std::optional<double> y, std::optional<int> duration,
                        std::function<void()> callback) {
  cancel();
  if (!group || !group->isOnStage()) return;
  const MainConfig& config = mainConfig();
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
  const int time = duration ? *duration : static_cast<int>(distance / speed * 1000);
  walk(tx, ty, time, std::move(callback));
}

namespace {

using Area = ChargeAvatar::Area;

bool inside(const Area& a, double x, double y) { return x >= a.left && x <= a.right && y >= a.top && y <= a.bottom; }

std::pair<double, double> nearestIn(const Area& a, double x, double y) {
  return {std::clamp(x, a.left, a.right), std::clamp(y, a.top, a.bottom)};
}

}  // namespace

void ChargeAvatar::keepWithin(std::vector<Area> areas) {
  field_ = std::move(areas);
  // A walk already under way (the first one starts as the figure is made) heads for the floor
  // from here, to the end it was given, in its own time.
  if (walk_) {
    const Walk again = *walk_;
    transitions().cancel("move-" + id_);
    walk(again.x, again.y, again.duration, again.callback);
  }
}

// The last leg of a walk ends at (tx, ty) after `duration` ms; on the open floor the end moves to
// the floor's nearest point and the walk may turn once, where the area it starts in meets the one
// it ends in, the time shared between the legs by their lengths.
void ChargeAvatar::walk(double tx, double ty, int duration, std::function<void()> callback) {
  walk_ = Walk{tx, ty, duration, callback};
  std::vector<std::pair<double, double>> legs;
  if (!field_.empty()) {
    size_t end = 0;
    double best = INFINITY;
    for (size_t i = 0; i < field_.size(); ++i) {
      auto [x, y] = nearestIn(field_[i], tx, ty);
      const double d = std::hypot(x - tx, y - ty);
      if (d < best) best = d, end = i, tx = x, ty = y;
      if (d == 0) break;
    }
    std::optional<size_t> start;
    for (size_t i = 0; i < field_.size() && !start; ++i)
      if (inside(field_[i], group->x, group->y)) start = i;
    if (start && *start != end && !inside(field_[*start], tx, ty)) {
      const Area& a = field_[*start];
      const Area& b = field_[end];
      const Area meet{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
      if (meet.left <= meet.right && meet.top <= meet.bottom)
        legs.push_back(nearestIn(meet, (group->x + tx) / 2, (group->y + ty) / 2));
    }
  }
  legs.emplace_back(tx, ty);
  double total = 0, fromX = group->x, fromY = group->y;
  std::vector<double> lengths;
  for (auto [x, y] : legs) {
    lengths.push_back(std::hypot(x - fromX, y - fromY));
    total += lengths.back();
    fromX = x, fromY = y;
  }
  // Legs chain through their completions, all under the walk's tag, so `cancel` stops any of them;
  // the running leg's transition is what keeps the chain alive.
  auto step = std::make_shared<std::function<void(size_t)>>();
  std::weak_ptr<std::function<void(size_t)>> weak = step;
  *step = [this, legs, lengths, total, duration, callback, weak](size_t i) {
    engine::TransitionDef def;
    def.time = legs.size() == 1 || total == 0 ? duration : static_cast<int>(std::lround(duration * lengths[i] / total));
    def.x = legs[i].first;
    def.y = legs[i].second;
    def.tag = "move-" + id_;
    def.onComplete = [this, i, size = legs.size(), callback, next = weak.lock()](const engine::DisplayObjectPtr&) {
      if (i + 1 < size) return (*next)(i + 1);
      walk_.reset();
      if (callback) callback();
      stop();
    };
    transitions().to(group, def);
  };
  (*step)(0);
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
