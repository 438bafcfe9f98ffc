#include "game/controller/avatar.h"

#include "game/controller/music.h"
#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/view/anchored_image.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

#include <algorithm>

namespace velmora::game {

namespace {

constexpr const char* kBobTag = "avatar-move";
constexpr const char* kEvolutionTag = "avatar-evolution";

int currentStage(std::optional<int> stage) {
  int s = stage ? *stage : static_cast<int>(playerInfo().integer("storyPhase", 1));
  return std::max(s, 1);
}


}  // namespace

Avatar& avatar() { return package::loaded<Avatar>(); }

Avatar::~Avatar() {
  if (!hasPlatform()) return;
  timers().cancel(commentTimer_);
  timers().cancel(appear_);
  cancelEvolution();
}

engine::GroupPtr Avatar::create(std::optional<int> stage, bool voice) {
  group = display().newGroup();
  // Clearing the pointer makes changeStatus skip its removal branch, so an earlier picture stays
  // in its old group with whoever holds that.
  avatar = nullptr;
  changeStatus(stage, voice);
  status = "alive";
  return group;
}

// Swaps in the picture for the stage. It starts transparent, appears after 300 ms and then begins
// to bob. With voice true a tap is still consumed but brings no bubble.
void Avatar::changeStatus(std::optional<int> stage, bool voice) {
  const MainConfig& config = mainConfig();
  int s = currentStage(stage);
  image = GameConfig::perStage(gameConfig().avatar_src, s);
  if (avatar) {
    stopComment();
    avatar->removeSelf();
  }
  if (!group) group = display().newGroup();
  avatar = newAnchoredImage(group, image, 0.5, 1, 0.65 * config._W, config._H - 80);
  avatar->name = "avatar";
  avatar->isHitTestable = true;
  avatar->addEventListener("tap", [this, voice](const engine::TouchEvent&) {
    if (!voice) tapToComment();
    return true;
  });
  avatar->alpha = 0;
  // After create, the earlier picture may still be on stage, so its pending timer would pass the
  // check below and start a second bob on the new picture.
  timers().cancel(appear_);
  std::weak_ptr<engine::DisplayObject> shown = avatar;
  appear_ = timers().performWithDelay(300, [this, shown](const engine::TimerEvent&) {
    engine::DisplayObjectPtr picture = shown.lock();
    if (!picture || !picture->isOnStage()) return;
    picture->alpha = 1;
    move();
  });
  Event created("avatar-create");
  if (stage) created.fields["level"] = *stage;
  dispatchEvent(created);
}

void Avatar::move() { bob(true); }

// Moves 5 units from the current y and, on completion, calls itself the other way: 880, 885, 880
// and so on. The chain ends when the picture leaves the stage or avatar points at another one.
void Avatar::bob(bool down) {
  if (!avatar || !avatar->isOnStage()) return;
  engine::TransitionDef step{.time = 1000, .y = avatar->y + (down ? 5.0 : -5.0), .easing = engine::Easing::inOutCubic,
                             .tag = kBobTag};
  std::weak_ptr<engine::DisplayObject> moving = avatar;
  step.onComplete = [this, down, moving](const engine::DisplayObjectPtr&) {
    if (moving.lock() == avatar) bob(!down);
  };
  transitions().to(avatar, std::move(step));
}

void Avatar::comment() {
  status = "alive";
  timers().cancel(commentTimer_);
  // Ticks once a second, and the count selects ticks 10, 20, 30; the direct call below gives the
  // first chance at once.
  commentTimer_ = timers().performWithDelay(
      1000,
      [this](const engine::TimerEvent& tick) {
        if (tick.count % commentEverySeconds == 0) commentStep();
      },
      0);
  commentStep();
}

void Avatar::commentStep() {
  if (!group || !group->isOnStage()) {
    stopComment();
    return;
  }
  if (status == "alive") {
    if (random::between(1, 100) % 2 == 0) tapToComment();
  } else {
    destroyComment();
  }
}

void Avatar::tapToComment() {
  const MainConfig& config = mainConfig();
  const std::vector<std::string>& lines = gameConfig().avatar_comment;
  std::string line = "加油！";
  if (!lines.empty()) {
    // The draw is 1-based: with three lines it gives 1 to 3, less one for index 0 to 2. An empty
    // list must skip this, as the range would be 1 to 0.
    std::string chosen = lines[static_cast<std::size_t>(random::between(1, static_cast<std::int64_t>(lines.size())) - 1)];
    if (!chosen.empty()) line = chosen;
  }
  destroyComment();
  if (!group) return;
  commentGroup = display().newGroup(group);
  commentGroup->name = "avatar-comment";
  newAnchoredImage(commentGroup, config.ImgDir + "avatar/comment.png", 0.5, 0.5, 0, 0);
  double boxWidth = config._W - 200;
  // A throwaway text at size 40 measures the wrapped height; the real words use size 30 in that
  // box, so they have room to spare.
  std::shared_ptr<engine::Text> probe = display().newText(engine::TextDef{.text = line, .width = boxWidth, .fontSize = 40});
  double boxHeight = probe->height;
  probe->removeSelf();
  std::shared_ptr<engine::Text> words = display().newText(engine::TextDef{
      .parent = commentGroup, .text = line, .width = boxWidth, .height = boxHeight, .fontSize = 30,
      .color = engine::Color{50, 50, 50, 255}});
  words->x = 0;
  words->y = boxHeight / 4;
  commentGroup->anchorChildren = true;
  commentGroup->anchorX = 0.5;
  commentGroup->anchorY = 0;
  commentGroup->x = config._W / 2;
  commentGroup->y = config._H - 400;
  commentGroup->xScale = 0.2;
  commentGroup->yScale = 0.2;
  transitions().to(commentGroup, engine::TransitionDef{.time = 500, .xScale = 1.0, .yScale = 1.0,
                                                       .easing = engine::Easing::outBack, .tag = kBobTag});
}

// status turns dead just when a talk timer was running; a character that was never set talking
// stays alive.
void Avatar::stopComment() {
  destroyComment();
  if (timers().isActive(commentTimer_)) {
    timers().cancel(commentTimer_);
    status = "dead";
  }
  commentTimer_ = {};
}

void Avatar::destroyComment() {
  if (commentGroup) commentGroup->removeSelf();
  commentGroup = nullptr;
}

void Avatar::destroyAvatar() {
  if (avatar) {
    transitions().cancel(avatar);
    avatar->removeSelf();
  }
  avatar = nullptr;
  status = "dead";
}

void Avatar::destroy() {
  stopComment();
  destroyAvatar();
  if (group) group->removeSelf();
  group = nullptr;
}

void Avatar::cancelEvolution() {
  for (engine::TimerHandle step : evolutionSteps_) timers().cancel(step);
  evolutionSteps_.clear();
  transitions().cancel(kEvolutionTag);
  if (evolutionGroup) evolutionGroup->removeSelf();
  evolutionGroup = nullptr;
}

void Avatar::evolutionAvatar() {
  const MainConfig& config = mainConfig();
  int s = currentStage(std::nullopt);
  if (avatar) {
    stopComment();
    destroyAvatar();
  }
  destroyComment();
  if (s == 1 || s > gameConfig().max_stage) {
    dispatchEvent(Event{"avatar-evolutionAvatar-finish"});
    return;
  }
  music::stopLoop();
  cancelEvolution();

  evolutionGroup = display().newGroup();
  evolutionGroup->name = "avatar-evolution";
  createBlackFilter(0, 0, config._W, config._H, evolutionGroup, engine::Color{0, 0, 0, 255});
  // The light she stands in while she changes: a spotlight and a lit floor under her feet.
  newAnchoredImage(evolutionGroup, config.ImgDir + "play/evolution/stage.png", 0.5, 0.5, config._W / 2, config._H / 2)->name =
      "avatar-evolution-stage";
  engine::DisplayObjectPtr previous =
      newAnchoredImage(evolutionGroup, GameConfig::perStage(gameConfig().avatar_src, s - 1), 0.5, 1, config._W / 2, config._H - 50);
  previous->name = "avatar-evolution-picture";
  std::shared_ptr<engine::Rect> white =
      display().newRect(evolutionGroup, config._W / 2, config._H / 2, config._W, config._H);
  white->fill = engine::Color{255, 255, 255, 255};
  white->alpha = 0;
  white->name = "avatar-evolution-white";
  engine::DisplayObjectPtr title = newAnchoredImage(evolutionGroup, config.ImgDir + "play/evolution/title.png", 0.5, 0.5, config._W / 2, 100);
  createBlackFilter(0, 0, config._W, config._H, evolutionGroup, engine::Color{0, 0, 0, 0});

  // Tables hold full paths (ImgDir included); other pictures are named under ImgDir by the caller.
  // Every step is scheduled from the start, so frame rounding never adds up along the sequence.
  int at = 0;
  auto schedule = [this](int when, std::function<void()> step) {
    if (when == 0) {
      step();
      return;
    }
    evolutionSteps_.push_back(timers().performWithDelay(when, [step](const engine::TimerEvent&) { step(); }));
  };
  auto animate = [](const engine::DisplayObjectPtr& object, engine::TransitionDef def) {
    def.tag = kEvolutionTag;
    transitions().to(object, std::move(def));
  };
  double baseY = previous->y;
  for (int hop = 0; hop < 2; ++hop) {
    schedule(at, [=] { animate(previous, {.time = hopMs, .y = baseY - 10}); });
    at += hopMs;
    schedule(at, [=] { animate(previous, {.time = hopMs, .y = baseY}); });
    at += hopMs;
  }
  at += pauseMs;
  int blinked = 0;
  while (blinked < blinkMs) {
    bool fadeOut = true;
    for (int phase = 0; phase < 2 && blinked < blinkMs; ++phase) {
      int d = blinked <= 3000 ? 500 : 300;
      double target = fadeOut ? 0.0 : 1.0;
      schedule(at, [this, previous, d, target, fadeOut] {
        if (fadeOut) stopComment();
        transitions().to(previous, engine::TransitionDef{.time = d, .alpha = target, .tag = kEvolutionTag});
      });
      at += d;
      blinked += d;
      fadeOut = !fadeOut;
    }
  }
  schedule(at, [=] {
    title->removeSelf();
    animate(white, {.time = whiteMs, .alpha = 1.0});
  });
  at += whiteMs;
  schedule(at, [this] {
    evolutionSteps_.clear();
    if (evolutionGroup) evolutionGroup->removeSelf();
    evolutionGroup = nullptr;
    dispatchEvent(Event{"avatar-evolutionAvatar-finish", {{"evolution", true}}});
  });
}

}  // namespace velmora::game
