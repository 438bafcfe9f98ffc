#include "game/view/charge_view.h"

#include "game/module/sceneflow.h"

#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/sound.h"
#include "game/model/charge_model.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/display.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/module/stringutil.h"

#include <velmora/engine/input.h>
#include <velmora/engine/transition.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::game {

ChargeView& charge_view() { return package::loaded<ChargeView>(); }

ChargeView::ChargeView() {
  modelListener_ = makeListener([this](const Event& event) { modelEvent(event); });
}

// At shut-down the platform may be gone, and destroy needs its timers, transitions and display
// tree.
ChargeView::~ChargeView() {
  if (hasPlatform() && group) destroy();
}

namespace {

engine::DisplayObjectPtr centred(const engine::GroupPtr& parent, const std::string& path, double x, double y) {
  engine::DisplayObjectPtr picture = newImage(parent, path);
  picture->anchorX = 0.5;
  picture->anchorY = 0.5;
  picture->x = x;
  picture->y = y;
  return picture;
}

bool swallow(const engine::TouchEvent&) { return true; }

double recordNumber(const char* key, double fallback) {
  std::optional<Json> value = toNumber(field(playerInfoData(), key));
  return value ? value->get<double>() : fallback;
}

}  // namespace

engine::DisplayObjectPtr ChargeView::button(const std::string& image, double x, double y, const std::string& value) {
  engine::DisplayObjectPtr picture = centred(group, mainConfig().ImgDir + image, x, y);
  picture->value = value;
  picture->addEventListener("tap", tapAnnouncer(*this, "charge_view-tapEventListener"));
  picture->addEventListener("touch", swallow);
  return picture;
}

namespace {

// The open floor of the charge screen, where the player's figure walks: the band between the
// upper and the lower buttons, across the screen with the whole figure inside it, and the aisle
// between the buttons' inner edges from the top of the walking band (400) to its foot (H - 280).
// The figure heads for a random point or a touched potion as before, but stops on this floor and
// never passes behind a button or over the screen's edge.
void keepOnTheOpenFloor(ChargeAvatar& figure, const std::vector<engine::DisplayObjectPtr>& buttons) {
  const MainConfig& config = mainConfig();
  const double halfWidth = figure.frames[0]->width / 2, halfHeight = figure.frames[0]->height / 2, gap = 6;
  double upperFoot = 0, lowerHead = config._H, aisleLeft = 0, aisleRight = config._W;
  for (const engine::DisplayObjectPtr& button : buttons) {
    const engine::Bounds b = button->contentBounds();
    const bool upper = (b.yMin + b.yMax) / 2 < config._H / 2, left = (b.xMin + b.xMax) / 2 < config._W / 2;
    if (upper) upperFoot = std::max(upperFoot, b.yMax);
    else lowerHead = std::min(lowerHead, b.yMin);
    if (left) aisleLeft = std::max(aisleLeft, b.xMax);
    else aisleRight = std::min(aisleRight, b.xMin);
  }
  const double side = halfWidth + gap;
  figure.keepWithin({
      {side, upperFoot + halfHeight + gap, config._W - side, lowerHead - halfHeight - gap},
      {aisleLeft + side, 400, aisleRight - side, config._H - 280},
  });
}

}  // namespace

engine::GroupPtr ChargeView::create(const engine::GroupPtr& parent) {
  if (group) return group;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;
  const std::string& img = config.ImgDir;
  const Json& block = field(userInfoData(), "is_block");
  const double o = (toNumber(block) && toNumber(block)->get<double>() == 0) ? -30 : -70;
  const bool wallsHidden = config.isDeveloped;

  group = display().newGroup(parent);
  group->name = "charge_view";

  int stage = static_cast<int>(recordNumber("storyPhase", 1));
  engine::DisplayObjectPtr background = newImage(group, GameConfig::perStage(gameConfig().charge_bg, stage));
  background->name = "charge_bg";
  background->addEventListener("tap", swallow);
  background->addEventListener("touch", swallow);

  headerBar = newHeader();
  engine::GroupPtr headerGroup = headerBar->show(false, group);
  headerY = headerGroup->y;

  contents = display().newGroup(group);
  contents->name = "contents";
  charge_avatar = newChargeAvatar();
  charge_avatar_obj = charge_avatar->create(group);
  helper = newHelper();
  helper_group = display().newGroup(group);
  helper_group->name = "helper_group";
  effecter_group = display().newGroup(group);
  effecter_group->name = "effecter_group";

  share = button("charge/limit.png", W - 120, H - 380, "share");
  review = button("charge/limit.png", W - 120, H - 380, "review");
  roulette = button("charge/roulette.png", W - 120, 400 + o, "roulette");
  rouletteClock = display().newText(engine::TextDef{
      .parent = group, .text = "0:00", .font = std::string(engine::systemFontBold), .fontSize = 30});
  rouletteClock->name = "roulette_clock";
  placeClock();

  exp_group = display().newGroup(group);
  exp_group->name = "exp_group";
  exp = centred(exp_group, img + "charge/exp.png", 100, H - 380);
  exp->value = "exp";
  exp->addEventListener("tap", tapAnnouncer(*this, "charge_view-tapEventListener"));
  exp->addEventListener("touch", swallow);
  double expNum = recordNumber("exp_num", 0);
  expCount = newNumberImage(exp_group, *toNumber(Json(expNum)), img + "badge");
  placeExpCount();
  exp_group->isVisible = expNum != 0;

  footerBar = newFooter();
  footerBar->show(group);

  engine::DisplayObjectPtr plate = centred(group, img + "charge/option_btn.png", W - 175, headerY - 15);
  plate->name = "option_btn";
  itemArea = display().newRect(group, W - 230, plate->y, 230, 120);
  itemArea->alpha = config.HitTestAlha / 255.0;
  itemArea->value = "consume";
  itemArea->addEventListener("tap", tapAnnouncer(*this, "charge_view-tapEventListener"));
  std::shared_ptr<engine::Rect> shopArea = display().newRect(group, W - 60, plate->y, 100, 120);
  shopArea->alpha = config.HitTestAlha / 255.0;
  shopArea->value = "shop";
  shopArea->addEventListener("tap", tapAnnouncer(*this, "charge_view-tapEventListener"));

  charge = button("charge/recover.png", 120, 400 + o, "charge");
  Json item = toNumber(field(userInfoData(), "item")).value_or(Json(0));
  itemCount = newNumberImage(group, item, img + "number");
  placeItemCount();

  screen_group = display().newGroup(group);
  screen_group->name = "screen_group";

  if (wallsHidden) {
    charge->isVisible = false;
    share->isVisible = false;
    review->isVisible = false;
  }

  keepOnTheOpenFloor(*charge_avatar, {charge, roulette, share, review, exp});
  changeStatus();
  dispatchEvent(Event("charge_view-create-finish"));
  listen(true);
  return group;
}

void ChargeView::listen(bool on) {
  EventObject* sources[] = {&charge_model(), &shop_model(), &strength(), &playerInfo()};
  for (EventObject* source : sources) {
    if (on) {
      source->addEventListener(modelListener_);
    } else {
      source->removeEventListener(modelListener_);
    }
  }
  listening_ = on;
}

// Order counts here: listeners first, so no model event creates potions during the teardown, then
// the popup without its fade, then the potions' timers and moves, and the tree last. An open popup
// still announces charge_view-hidePopup-finish.
void ChargeView::destroy() {
  if (listening_) listen(false);
  hidePopup(true);
  if (headerBar) headerBar->hide();
  if (footerBar) footerBar->hide();
  if (helper) helper->hide();
  clearPotions();
  if (charge_avatar) charge_avatar->destroy();
  if (clearAvatar_) clearAvatar_->destroy();
  clearAvatar_ = nullptr;
  if (group) group->removeSelf();
  group = nullptr;
  popupGroup = nullptr;
  clearOverlay_ = nullptr;
}

void ChargeView::modelEvent(const Event& event) {
  if (event.is("charge_model-init-finish")) {
    createPotions();
  } else if (event.is("charge_model-fullCharge-finish")) {
    createPotions(2.0);
  } else if (event.is("charge_model-confirmIcon-finish")) {
    createPotions(std::nullopt, event["id"]);
  } else if (event.is("charge_model-startTimerListener-finish")) {
    std::string key = stringRandom(7, "%l%d");
    DollOptions fresh;
    fresh.key = key;
    Json icon = createPotion(fresh);
    dispatchEvent(Event("charge_view-createPotion", Json{{"additional_data", {{"key", key}, {"value", icon}}}}));
  } else if (event.is("shop_model-consumeInit") || event.is("shop_model-consumeUnmanaged") ||
             event.is("shop_model-share") || event.is("shop_model-review") ||
             event.is("shop_model-reward")) {
    updateItem(field(event["data"], "my_item"));
    if (itemCount && event.is("shop_model-consumeInit")) itemCount->row->alpha = 1;
  } else if (event.is("shop_model-failed") && event["operation"] == "consumeInit") {
    // Without the server's count the item use waits: the count is shown dimmed until it arrives.
    if (itemCount) itemCount->row->alpha = 0.4;
  } else if (event.is("playerInfo-reload")) {
    updateExp(field(event["data"], "exp_num"));
  }
}

// --- potions

void ChargeView::stopWandering(Potion& potion) {
  // A potion alternates between moving and waiting, so both the timer and the transition have to
  // be cancelled to stop it.
  timers().cancel(potion.waiting);
  potion.waiting = {};
  if (potion.sprite && potion.sprite->group) transitions().cancel(engine::DisplayObjectPtr(potion.sprite->group));
}

// One leg of an endless walk: pick a target, move there, rest for one to five seconds, then come
// back here. It ends by itself when the sprite has left the stage.
void ChargeView::wander(const std::shared_ptr<Potion>& potion) {
  engine::GroupPtr sprite = potion->sprite->group;
  if (!sprite || !sprite->isOnStage()) return;
  const MainConfig& config = mainConfig();
  double tx = static_cast<double>(random::between(50, static_cast<std::int64_t>(config._W) - 50));
  double ty = static_cast<double>(random::between(250, static_cast<std::int64_t>(config._H) - 280));
  double distance = std::hypot(tx - sprite->x, ty - sprite->y);
  engine::TransitionDef def;
  // Constant speed of 100 units a second, so 250 units take 2500 ms.
  def.time = static_cast<int>(distance / 100 * 1000);
  def.x = tx;
  def.y = ty;
  // The pending move and timer hold a weak pointer: once the map and remove let go of the potion,
  // the callbacks find nothing and the walk stops.
  std::weak_ptr<Potion> weak = potion;
  def.onComplete = [this, weak](const engine::DisplayObjectPtr& moved) {
    std::shared_ptr<Potion> arrived = weak.lock();
    if (!arrived || !moved->isOnStage()) return;
    arrived->waiting = timers().performWithDelay(static_cast<int>(random::between(1000, 5000)),
                                                 [this, weak](const engine::TimerEvent&) {
                                                   if (std::shared_ptr<Potion> rested = weak.lock()) wander(rested);
                                                 });
  };
  transitions().to(sprite, def);
}

// Returns the params even when the screen is not on stage. The sprite is then dropped again, yet
// createPotions can still fill the model's data from the result.
Json ChargeView::createPotion(const DollOptions& options) {
  std::shared_ptr<Doll> sprite = newDoll(options);
  auto potion = std::make_shared<Potion>();
  potion->sprite = sprite;
  // The caller's key wins over the sprite's own, so a saved potion keeps its identity; potionTouch
  // and remove look it up by this value.
  potion->value = options.key.value_or(sprite->key);
  sprite->group->value = potion->value;
  sprite->group->name = "potion";
  potions[potion->value] = potion;
  const MainConfig& config = mainConfig();
  sprite->group->x = config._W / 2 + static_cast<double>(random::between(-100, 100));
  sprite->group->y = config._H / 2 + static_cast<double>(random::between(-100, 100));
  if (group && group->isOnStage()) {
    std::string key = potion->value;
    // The handler captures the key, not the potion, which would otherwise keep itself alive
    // through its own sprite. The returned handle is kept for remove.
    potion->touch = sprite->group->addEventListener(
        "touch", [this, key](const engine::TouchEvent& event) { return potionTouch(key, event); });
    sprite->group->addEventListener("tap", swallow);
    contents->insert(sprite->group);
    wander(potion);
  } else {
    sprite->group->removeSelf();
    potions.erase(potion->value);
  }
  return sprite->params;
}

bool ChargeView::potionTouch(const std::string& key, const engine::TouchEvent& event) {
  switch (event.phase) {
    case engine::TouchPhase::began:
      touchedKey_ = key;
      break;
    case engine::TouchPhase::moved:
      break;
    case engine::TouchPhase::ended: {
      // One touchedKey_ serves all potions, so a touch that begins on one and ends on another is
      // ignored. The lookup below covers a potion removed between the two phases.
      bool same = touchedKey_ == key;
      touchedKey_.clear();
      auto it = potions.find(key);
      if (!same || it == potions.end()) break;
      Event touched("charge_view-touchEventListener",
                    Json{{"value", key}, {"params", it->second->sprite->params}, {"x", event.x}, {"y", event.y}});
      touched.target = it->second->sprite->group;
      dispatchEvent(touched);
      break;
    }
    case engine::TouchPhase::cancelled:
      touchedKey_.clear();
      break;
  }
  return true;
}

void ChargeView::clearPotions() {
  for (auto& [key, potion] : potions) {
    stopWandering(*potion);
    transitions().cancel(potion->sprite->key);
    if (potion->sprite->group) potion->sprite->group->removeSelf();
  }
  potions.clear();
}

// Rebuilds the whole set from the model's data. With potionNum 5 and three saved entries, potions
// 1 to 3 take up their saved key and value, while 4 and 5 are new and get appended. Entries beyond
// potionNum stay untouched.
void ChargeView::createPotions(std::optional<double> rarity, std::optional<Json> icon) {
  clearPotions();
  ChargeModel& model = charge_model();
  if (!model.data.is_array()) model.data = Json::array();
  for (int i = 1; i <= model.potionNum; ++i) {
    DollOptions options;
    std::size_t at = static_cast<std::size_t>(i - 1);
    if (at < model.data.size()) {
      const Json& entry = model.data[at];
      if (field(entry, "key").is_string()) options.key = field(entry, "key").get<std::string>();
      options.data = field(entry, "value");
    }
    if (i == model.potionNum) {
      options.rarity = rarity;
      options.static_ = icon;
    }
    Json shown = createPotion(options);
    Json entry = {{"key", field(shown, "key")}, {"value", shown}};
    if (at < model.data.size()) {
      model.data[at] = entry;
    } else {
      model.data.push_back(entry);
    }
  }
  dispatchEvent(Event("charge_view-createPotions", Json{{"data", model.data}}));
}

// Takes two calls per potion: the first activates it and marks it dead, the second bursts it, and
// it leaves the map when the burst ends. An unknown key does nothing.
void ChargeView::remove(const std::string& key) {
  auto it = potions.find(key);
  if (it == potions.end()) return;
  std::shared_ptr<Potion> potion = it->second;
  if (!potion->is_dead) {
    sound().play("potion1");
    sound().play("potion3", 3);
    stopWandering(*potion);
    potion->sprite->activate();
    potion->is_dead = true;
    return;
  }
  sound().play("potion2");
  sound().play("potion3", 3);
  engine::GroupPtr sprite = potion->sprite->group;
  // Without this, a further touch during the burst would announce the potion again and could start
  // a second burst.
  sprite->removeEventListener(potion->touch);
  effecter_group->insert(sprite);
  charge_avatar->explode(sprite, [this, key, potion] {
    // The params are copied first and the event goes out last, so a listener that looks at potions
    // finds this one gone already.
    Json params = potion->sprite->params;
    potion->sprite->group->removeSelf();
    potions.erase(key);
    dispatchEvent(Event("charge_view-remove", Json{{"params", params}}));
  });
}

// --- popup

void ChargeView::showPopup(const Json& icon) {
  if (popupGroup || !group) return;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;
  const std::string& img = config.ImgDir;
  popupGroup = display().newGroup(group);
  popupGroup->name = "popup";
  std::shared_ptr<engine::Rect> shade = display().newRect(popupGroup, W / 2, H / 2, W, H);
  shade->fill = engine::Color{0, 0, 0, 255};
  shade->alpha = 200.0 / 255;
  shade->addEventListener("tap", swallow);
  shade->addEventListener("touch", swallow);

  // The content grows around the screen's centre, so its pieces sit relative to it.
  engine::GroupPtr content = display().newGroup(popupGroup);
  content->x = W / 2;
  content->y = H / 2;
  auto at = [&](double x, double y) { return engine::Point{x - W / 2, y - H / 2}; };
  engine::Point p = at(W / 2, 180);
  engine::DisplayObjectPtr head = centred(content, img + "charge/geted/header.png", p.x, p.y);
  std::string name = field(icon, "name").is_string() ? field(icon, "name").get<std::string>() : "Cat A";
  std::shared_ptr<engine::Text> title = display().newText(engine::TextDef{
      .parent = content, .text = name, .font = std::string(engine::systemFontBold), .fontSize = 40,
      .color = engine::Color::grey(80)});
  title->x = p.x;
  title->y = p.y + head->height / 4;
  title->name = "popup_name";
  p = at(W / 2, H / 2 - 100);
  engine::DisplayObjectPtr picture =
      centred(content, img + "doll/" + std::to_string(iconId(icon)) + "/1.png", p.x, p.y);
  picture->xScale = 2;
  picture->yScale = 2;
  p = at(W / 2, H / 2 + 150);
  engine::DisplayObjectPtr caption = centred(content, img + "charge/geted/text.png", p.x, p.y);
  engine::DisplayObjectPtr buttons = centred(content, img + "charge/geted/btn.png", p.x, caption->y + 200);

  popupReady_ = false;
  popupClosing_ = false;
  auto area = [&](const std::string& value, double x, double y, bool waitsForPopIn) {
    std::shared_ptr<engine::Rect> touch = display().newRect(content, x - W / 2, y, 270, 120);
    touch->alpha = 0;
    touch->value = value;
    touch->addEventListener("tap", [this, value, waitsForPopIn](const engine::TouchEvent& event) {
      if (waitsForPopIn && !popupReady_) return true;
      sound().play("push");
      Event tapped("charge_view-tapEventListener", Json{{"value", value}});
      tapped.target = event.target;
      dispatchEvent(tapped);
      if (value == "close") hidePopup();
      return true;
    });
  };
  double rowY = buttons->y - buttons->height / 2 + 40;
  area("line", W / 2 - 140, rowY, true);
  area("twitter", W / 2 + 140, rowY, true);
  area("close", W / 2, buttons->y + buttons->height / 4 + 10, false);

  growIn(content, [this] { popupReady_ = true; });
  // The back key is the popup's close button.
  sceneflow().pushBack(popupGroup, [this] {
    dispatchEvent(Event("charge_view-tapEventListener", Json{{"value", "close"}}));
    hidePopup();
  });
}

// With now set the popup goes at once, even in mid-fade; otherwise it fades, and further calls
// without now are ignored until it is gone. The end is announced after the popup has left the
// tree.
void ChargeView::hidePopup(bool now) {
  if (!popupGroup) return;
  auto finish = [this] {
    if (popupGroup) popupGroup->removeSelf();
    popupGroup = nullptr;
    popupClosing_ = false;
    dispatchEvent(Event("charge_view-hidePopup-finish"));
  };
  if (now) {
    // Stops a fade under way, whose completion would run finish a second time.
    transitions().cancel(engine::DisplayObjectPtr(popupGroup));
    finish();
    return;
  }
  if (popupClosing_) return;
  popupClosing_ = true;
  engine::TransitionDef fade;
  fade.time = 200;
  fade.alpha = 0;
  fade.easing = engine::Easing::inBack;
  fade.onComplete = [finish](const engine::DisplayObjectPtr&) { finish(); };
  transitions().to(popupGroup, fade);
}

// --- counts, clock, buttons

void ChargeView::placeItemCount() {
  if (!itemCount || !itemArea) return;
  // itemArea sits at W - 230, so the number lands at W - 175, the plate's centre.
  itemCount->group->x = itemArea->x + 55;
  itemCount->group->y = headerY - 15;
}

void ChargeView::placeClock() {
  if (!rouletteClock || !roulette) return;
  rouletteClock->x = roulette->x + 40;
  rouletteClock->y = roulette->y + roulette->height / 2 - 28;
}

void ChargeView::placeExpCount() {
  if (!expCount || !exp) return;
  expCount->group->x = exp->x + 12;
  expCount->group->y = exp->y + exp->height / 2 - 20;
}

void ChargeView::updateItem(const Json& n) {
  std::optional<Json> number = toNumber(n);
  if (!number || !itemCount) return;
  itemCount->text(*number);
  placeItemCount();
}

// A value that is no number leaves the clock as it is; 0 and below show "OK" instead of a time.
void ChargeView::updateRoulette(const Json& seconds) {
  std::optional<Json> number = toNumber(seconds);
  if (!number || !rouletteClock) return;
  double s = number->get<double>();
  rouletteClock->isVisible = true;
  rouletteClock->setText(s > 0 ? changeSeconds(s) : "OK");
  placeClock();
}

void ChargeView::updateExp(const Json& n) {
  if (!exp_group) return;
  // null stands for the player's record, so a reload event without the number still gives a count.
  // 0, negative and non-numeric values hide the group.
  std::optional<Json> number = toNumber(n.is_null() ? field(playerInfoData(), "exp_num") : n);
  double count = number ? number->get<double>() : 0;
  if (count > 0) {
    expCount->text(*number);
    placeExpCount();
    exp_group->isVisible = true;
  } else {
    exp_group->isVisible = false;
  }
}

// Hides buttons and does not show them again. The event lists what is done, for example
// {"twitter": true} when just that entry is 1.
void ChargeView::changeStatus() {
  Json finished = Json::object();
  if (recordNumber("twitter", 0) == 1 && share) {
    share->isVisible = false;
    finished["twitter"] = true;
  }
  if (recordNumber("review", 0) == 1 && review) {
    review->isVisible = false;
    finished["review"] = true;
  }
  if (mainConfig().isDeveloped && review) review->isVisible = false;
  dispatchEvent(Event("charge_view-changeStatus-finish", finished));
}

// --- stage clear

void ChargeView::complete(std::function<void()> callback) {
  // Without a screen there is nothing to play, but the caller still gets its callback.
  if (!group) {
    if (callback) callback();
    return;
  }
  const MainConfig& config = mainConfig();
  clearOverlay_ = display().newGroup(group);
  clearOverlay_->name = "clear_overlay";
  std::shared_ptr<engine::Rect> shade = display().newRect(clearOverlay_, config._W / 2, config._H / 2, config._W, config._H);
  shade->fill = engine::Color{0, 0, 0, 255};
  shade->alpha = 230.0 / 255;
  shade->addEventListener("tap", swallow);
  shade->addEventListener("touch", swallow);

  // A second avatar walks over the shade from where the first stands; the first is hidden so that
  // the figure is not seen twice.
  clearAvatar_ = newChargeAvatar();
  engine::GroupPtr walker = clearAvatar_->create(clearOverlay_);
  clearAvatar_->activate();
  walker->x = charge_avatar_obj ? charge_avatar_obj->x : config._W / 2;
  walker->y = charge_avatar_obj ? charge_avatar_obj->y : config._H / 2;
  if (charge_avatar_obj) charge_avatar_obj->isVisible = false;
  clearAvatar_->move(config._W, config._H / 2, 3000, [this, callback] {
    // The walker is still running its own callback: it is taken down, and freed on the next tick.
    std::shared_ptr<ChargeAvatar> walked = clearAvatar_;
    clearAvatar_ = nullptr;
    if (walked) walked->destroy();
    timers().performWithDelay(1, [walked](const engine::TimerEvent&) {});
    // destroy may have cleared the overlay during the walk, hence the test.
    if (clearOverlay_) clearOverlay_->removeSelf();
    clearOverlay_ = nullptr;
    // Called last, when the members are cleared, so the callback meets no leftovers of the walk.
    if (callback) callback();
  });
}

}  // namespace velmora::game
