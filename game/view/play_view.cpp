/*
 * Builds the home screen once and lays the level-up panel over it on request. While the panel is
 * open, flash() keeps restarting itself from its own completion callback, with levelUpGroup as the
 * flag that lets it go on. Taps on the panel leave as events, and closing it is left to whoever
 * calls hideLevelUpResponse(). destroy() closes the panel too, then takes the screen down so that
 * create() can build it again.
 */
#include "game/view/play_view.h"

#include "game/module/sceneflow.h"

#include "game/controller/avatar.h"
#include "game/controller/playerInfo.h"
#include "game/controller/sound.h"
#include "game/module/display.h"
#include "game/module/library.h"
#include "game/view/anchored_image.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {

constexpr const char* kFlashTag = "play_view-flash";
constexpr int kFlashStepMs = 300;

bool swallow(const engine::TouchEvent&) { return true; }

}  // namespace

PlayView& play_view() { return package::loaded<PlayView>(); }

// The member hides the function of the same name here, hence the game:: qualifier.
PlayView::PlayView() : avatar(&game::avatar()) {}

PlayView::~PlayView() {
  if (!hasPlatform()) return;
  timers().cancel(flashing_);
  // The completion callback of a running flash step captures this, so the step is cancelled with
  // the view.
  transitions().cancel(kFlashTag);
}

engine::GroupPtr PlayView::create(const engine::GroupPtr& parent) {
  if (group) return group;
  const MainConfig& config = mainConfig();
  group = display().newGroup(parent);
  int stage = static_cast<int>(playerInfo().integer("storyPhase", 1));
  engine::DisplayObjectPtr background = newImage(group, GameConfig::perStage(gameConfig().home_bg, stage));
  background->name = "home-background";
  background->addEventListener("tap", swallow);
  background->addEventListener("touch", swallow);
  // Added after the background and before the character, and invisible until the level-up panel
  // opens.
  flash1_ = newImage(group, config.ImgDir + "play/bg1.jpg");
  flash2_ = newImage(group, config.ImgDir + "play/bg2.jpg");
  flash1_->alpha = 0;
  flash2_->alpha = 0;

  avatarObj = avatar->create();
  group->insert(avatarObj);

  header = newHeader();
  header->show(true, group);
  footer = newFooter();
  footer->show(group);
  header->reloadPoint();
  // Sent last, so listeners find the group, character, header and footer in place.
  dispatchEvent(Event{"play_view-create-finish"});
  return group;
}

void PlayView::destroy() {
  // Goes first, while the flash layers and the panel still belong to the screen.
  hideLevelUpResponse();
  if (group) group->removeSelf();
  group = nullptr;
  if (header) header->hide();
  if (footer) footer->hide();
  header = nullptr;
  footer = nullptr;
  avatar->destroy();
  avatarObj = nullptr;
}

void PlayView::showLevelUpResponse() {
  // A second call while the panel is open would stack another one and start a second flash loop.
  if (levelUpGroup || !group) return;
  const MainConfig& config = mainConfig();
  levelUpGroup = display().newGroup(group);
  levelUpGroup->name = "level-up";
  createBlackFilter(0, 0, config._W, config._H, levelUpGroup, engine::Color{0, 0, 0, 0});
  engine::DisplayObjectPtr panel =
      newCentredImage(levelUpGroup, config.ImgDir + "play/evolution/change.png", config._W / 2, config._H - 370);
  // For a panel 380 high, centred at H - 370, this gives H - 180, which puts the change area at H
  // - 220. The fallback below reaches the same value.
  double bottom = panel->y + panel->height / 2;

  auto area = [this](const char* value, double x, double y, double w, double h) {
    std::shared_ptr<engine::Rect> rect = display().newRect(levelUpGroup, x, y, w, h);
    // The rectangle is invisible, so hit testing is switched on explicitly to let it receive taps.
    rect->alpha = 0;
    rect->isHitTestable = true;
    rect->value = value;
    rect->addEventListener("tap", [this](const engine::TouchEvent& touch) {
      sound().play("push");
      Event tapped("play_view-tapEventListener", Json{{"value", touch.target ? touch.target->value : ""}});
      tapped.target = touch.target;
      dispatchEvent(tapped);
      return true;
    });
  };
  // Without its picture the touch areas keep the shipped panel's layout (560 x 380).
  if (panel->height <= 0) bottom = config._H - 370 + 190;
  area("change", config._W / 2, bottom - 40, 260, 60);
  area("level_line", config._W / 2 - 110, panel->y + 70, 220, 80);
  area("level_twitter", config._W / 2 + 110, panel->y + 70, 220, 80);
  // The back key is the panel's own way out.
  sceneflow().pushBack(levelUpGroup, [this] { dispatchEvent(Event("play_view-tapEventListener", Json{{"value", "change"}})); });

  if (avatar->avatar) avatar->avatar->x = config._W / 2;
  // The first layer stays opaque while the second pulses above it, so the two pictures blend back
  // and forth.
  flash1_->alpha = 1;
  flash(true);
}

// Each step fades the second layer for 300 ms and then starts the opposite one, so a full pulse
// takes 600 ms. The chain ends when a step completes with no panel open.
void PlayView::flash(bool toOpaque) {
  engine::TransitionDef step{.time = kFlashStepMs, .alpha = toOpaque ? 1.0 : 0.0, .tag = kFlashTag};
  step.onComplete = [this, toOpaque](const engine::DisplayObjectPtr&) {
    if (levelUpGroup) flash(!toOpaque);
  };
  transitions().to(flash2_, std::move(step));
}

void PlayView::hideLevelUpResponse() {
  // Cancelled before the alphas are reset, or a running step could go on changing the second
  // layer. The null checks below let destroy() call this before anything was built.
  transitions().cancel(kFlashTag);
  if (flash1_) flash1_->alpha = 0;
  if (flash2_) flash2_->alpha = 0;
  if (levelUpGroup) levelUpGroup->removeSelf();
  levelUpGroup = nullptr;
}

}  // namespace velmora::game
