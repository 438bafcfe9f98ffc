#include "game/controller/charge.h"

#include "game/controller/charge_reward.h"
#include "game/controller/director.h"
#include "game/controller/footer.h"
#include "game/controller/helper.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/review.h"
#include "game/controller/sound.h"
#include "game/controller/status.h"
#include "game/model/avatar_model.h"
#include "game/model/charge_model.h"
#include "game/model/doll_model.h"
#include "game/model/screen_model.h"
#include "game/model/shop_model.h"
#include "game/model/story_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/modal_queue.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/roulette/roulette_model.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/plugin/notification.h"
#include "game/plugin/share.h"
#include "game/view/charge_view.h"
#include "game/view/screen_view.h"
#include "game/view/tutorial_view.h"

#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/runtime.h>
#include <velmora/engine/timer.h>
#include <velmora/engine/wall_clock.h>

#include <cmath>

namespace velmora::game {

ChargeLinks& chargeLinks() { return package::loaded<ChargeLinks>(); }
ChargeCounters& chargeCounters() { return package::loaded<ChargeCounters>(); }

namespace {

// Reads a number from the saved player record. The fallback covers a field that toNumber cannot
// turn into a number, so callers need no check of their own.
double recordNumber(const char* key, double fallback) {
  std::optional<Json> value = toNumber(field(playerInfoData(), key));
  return value ? value->get<double>() : fallback;
}

// The session's settings with the session's own defaults.
double sessionNumber(const char* key) { return user_model().number(key); }

void later(int ms, std::function<void()> work) {
  timers().performWithDelay(ms, [work = std::move(work)](const engine::TimerEvent&) { work(); });
}

ChargeScene* onScreen = nullptr;

void missing(const std::string& what) { VPRINT("charge: " + what + " is not in this build"); }

void setReminder(std::int64_t seconds) {
  // The default is put in on first use, so a link set earlier by other code is kept.
  if (!chargeLinks().setNotification) {
    chargeLinks().setNotification = [](const std::string& name, std::int64_t s) { notification().set(name, s); };
  }
  chargeLinks().setNotification("charge", seconds);
}

// The story popup, the tutorial's charge steps and the unlocks go to the story and home modules,
// unless something else (a test, a later screen) has put its own call in place.
void linkStoryAndHome() {
  ChargeLinks& links = chargeLinks();
  if (!links.openShortStory) links.openShortStory = openShortStoryInTurn;
  if (!links.hideStoryPopup) links.hideStoryPopup = [] { screen_view().hideStoryPopup(); };
  if (!links.showStoryText) {
    links.showStoryText = [] {
      if (screen_view().detail) screen_view().detail->show();
    };
  }
  if (!links.initStory) {
    // The links outlive this scene (a scene change purges it), so they find the one on screen.
    links.initStory = [] {
      ChargeScene* scene = ChargeScene::current();
      screen_view().init(scene && scene->viewer ? scene->viewer->screen_group : nullptr);
    };
  }
  if (!links.showTutorial) {
    links.showTutorial = [](int step, bool finger) { tutorial_view().showTutorialCharge(step, finger); };
  }
  if (!links.hideTutorial) links.hideTutorial = [] { tutorial_view().hideTutorialCharge(); };
  if (!links.unlockEpisode) links.unlockEpisode = [](int phase) { story_model().update(phase); };
  if (!links.unlockGrowth) links.unlockGrowth = [](int phase) { avatar_model().update(phase); };
  if (!links.showReview) links.showReview = [] { review().show(); };
  if (!links.removeReview) links.removeReview = [] { review().remove(); };
}

// The screen's shares go to the global `share`; being called back is the completion, whatever
// the post's outcome (a cancelled tweet counts too).
void linkSharing() {
  ChargeLinks& links = chargeLinks();
  using Poster = void (Share::*)(ShareOptions);
  // Turns one Share member function into a link. The JSON options become ShareOptions with a
  // callback that drops the event and calls done, which may be empty.
  auto through = [](Poster poster) {
    return [poster](const Json& options, std::function<void()> done) {
      (share().*poster)(ShareOptions::fromJson(options, [done = std::move(done)](const Event&) {
        if (done) done();
      }));
    };
  };
  if (!links.sharePost) links.sharePost = through(&Share::post);
  if (!links.shareTwitter) links.shareTwitter = through(&Share::twitter);
  if (!links.shareLine) links.shareLine = through(&Share::line);
}

}  // namespace

// The short story takes its turn: a new-icon popup or a dialog in front is answered first, and a
// stage clear meanwhile drops it.
void openShortStoryInTurn(int stage, int story) {
  modalQueue().popup([stage, story]() -> engine::GroupPtr {
    ChargeScene* scene = ChargeScene::current();
    if (!scene || scene->is_limited) return nullptr;
    screen_model().setSS(stage, story);
    return screen_view().storyPopopGroup;
  });
}

// The listeners are built once and kept as members because listen(false) must hand back the same
// objects that listen(true) registered. storyListener_ is registered with both the story screen
// and the tutorial view, so it tells their events apart by name.
ChargeScene::ChargeScene() : rewards_(std::make_unique<ChargeRewards>(*this)) {
  linkStoryAndHome();
  linkSharing();
  storyListener_ = makeListener([this](const Event& event) {
    if (event.is("screen_view-showStoryPopup-finish")) {
      storyPopupShown(screen_view().storyPopopGroup);
    } else if (event.is("screen_view-tapEventListener")) {
      storyPopupTapped(event["value"].is_string() ? event["value"].get<std::string>() : "");
    } else if (event.is("screen_view-hideStoryPopup-finish")) {
      storyPopupHidden();
    } else if (event.is("tutorial_view-tap-finish")) {
      tutorialTapped(event["status"].is_string() ? event["status"].get<std::string>() : "");
    }
  });
  modelListener_ = makeListener([this](const Event& event) { modelEvent(event); });
  viewListener_ = makeListener([this](const Event& event) { viewEvent(event); });
  meterListener_ = makeListener([this](const Event& event) { meterEvent(event); });
  barListener_ = makeListener([this](const Event& event) { barEvent(event); });
  adsListener_ = makeListener([this](const Event& event) { adsEvent(event); });
  reviewListener_ = makeListener([this](const Event& event) { rewards_->reviewEvent(event); });
}

ChargeScene::~ChargeScene() {
  if (onScreen == this) onScreen = nullptr;
  // After a normal exit listening_ is already false, so this acts only for a scene destroyed while
  // still registered. Without a platform the unregistering is skipped.
  if (listening_ && hasPlatform()) listen(false);
}

ChargeScene* ChargeScene::current() { return onScreen; }

// One list of sources serves both directions, so whatever is added is also removed. The runtime
// listeners are removed by id and therefore need their ids stored. Callers check listening_ first:
// a second listen(true) would overwrite those ids, and the earlier frame and system listeners
// could no longer be removed.
void ChargeScene::listen(bool on) {
  auto both = [on](EventObject& source, const Listener& listener) {
    if (on) {
      source.addEventListener(listener);
    } else {
      source.removeEventListener(listener);
    }
  };
  both(charge_model(), modelListener_);
  both(shop_model(), modelListener_);
  both(charge_view(), viewListener_);
  both(screen_view(), storyListener_);
  both(tutorial_view(), storyListener_);
  if (on) {
    frameListener_ = runtime().addEnterFrameListener([this](const engine::EnterFrameEvent& event) { frame(event.time); });
    systemListener_ = runtime().addSystemListener(
        [this](const engine::SystemEvent& event) { systemEvent(static_cast<int>(event.type)); });
  } else {
    runtime().removeEventListener(frameListener_);
    runtime().removeEventListener(systemListener_);
    frameListener_ = systemListener_ = 0;
  }
  both(footer(), barListener_);
  both(helper(), barListener_);
  both(status(), barListener_);
  both(strength(), meterListener_);
  both(review(), reviewListener_);
  both(ads(), adsListener_);
  listening_ = on;
}

// Gives the meter value at which the stage's short story number index opens, counting from 1. With
// a row of 30 and 60, index 2 gives 60 and index 3 gives nothing, which makes meterEvent ignore
// further meter updates.
std::optional<int> ChargeScene::threshold(int index) const {
  const std::vector<int>& row = gameConfig().storyRow(stage);
  if (index < 1 || index > static_cast<int>(row.size())) return std::nullopt;
  return row[static_cast<std::size_t>(index - 1)];
}

void ChargeScene::hideBanners() { ads().hide("interstitial"); }
void ChargeScene::showBanners() { ads().display("interstitial"); }

void ChargeScene::willEnter(const engine::SceneEvent&) {
  is_initialized = false;
  is_limited = false;
  ss_is_view = false;
  // Registering comes before the view and model are started, so events sent during those calls are
  // heard. onScreen and viewer must also be set before initStory below, because its default link
  // finds the scene through current() and takes the view's screen_group.
  if (!listening_) listen(true);
  onScreen = this;
  chargeCounters().touch = 1;

  viewer = &charge_view();
  viewer->create(scene ? scene->view() : nullptr);

  model = &charge_model();
  stage = director().getStage();
  model->init();
  model->startTimer();
  // Read again after init and startTimer, so that threshold() below picks its row from the stage
  // as it stands then.
  stage = director().getStage();

  rewards_->itemCountKnown = false;
  shop_model().consumeInit();
  showModal();
  playerInfoData()["ispush"] = 1;
  playerInfo().save();

  // The comparison is strict: with ads_stage at 2, the slots first appear in story phase 3.
  if (recordNumber("storyPhase", 1) > sessionNumber("ads_stage")) showAdSlots();

  int tutorial = static_cast<int>(recordNumber("tutorial", 0));
  // The record holds the last finished step, so 1 resumes at step 2 with the finger and 2 resumes
  // at step 3 without it. Banners stay away until tutorialTapped brings them back.
  if (tutorial == 1 || tutorial == 2) {
    if (chargeLinks().showTutorial) {
      chargeLinks().showTutorial(tutorial == 1 ? 2 : 3, tutorial == 1);
    } else {
      missing("tutorial step " + std::to_string(tutorial + 1) + " (View.tutorial_view)");
    }
    hideBanners();
  }

  // boarder holds the threshold of the next short story not yet opened; meterEvent moves it on.
  boarder = threshold(static_cast<int>(recordNumber("shortStory", 1)));
  if (chargeLinks().initStory) chargeLinks().initStory();
  director().createAds(*toNumber(Json(sessionNumber("page_interval"))));
}

// Positions are worked out from the screen size W by H. With is_block at 0 a header slot is added
// and the top row sits 40 lower: the header ends at 105 + 100 = 205, which is where the native
// slots start (235 - 30). Without it they start at 165. Outside Android, the icon slots move 10 to
// the left and the footer banner 5 up.
Json ChargeScene::adSlots(bool isBlockZero, const std::string& adsType, bool android, double W, double H) {
  const double h = isBlockZero ? -30 : -70;
  const double a = android ? 0 : -10;
  const double b = android ? 0 : -5;
  Json slots = Json::array();
  auto add = [&](const char* name, double x, double y, double w, double hh) {
    slots.push_back(Json{{"name", name},
                         {"options", {{"x", x}, {"y", y}, {"width", w}, {"height", hh}, {"service", "nend"}}}});
  };
  if (isBlockZero) add("charge_header", 0, 105, W, 100);
  if (adsType == "banner") {
    add("charge_footer", 0, H - 190 + b, W, 100);
  } else {
    add("charge_icon_home", a, H - 190, W, 135);
  }
  // The middle row follows the height: for H = 1136 it is (1136 - 310) / 2 + 100 = 513.
  const double mid = (H - 310) / 2 + 100;
  add("native_ads_top_left", 10, 235 + h, 200, 120);
  add("native_ads_top_center", W / 2 - 100, 235 + h, 200, 120);
  add("native_ads_top_right", W - 210, 235 + h, 200, 120);
  add("native_ads_center_right", W - 210, mid, 200, 120);
  add("native_ads_center_left", 10, mid, 200, 120);
  add("native_ads_bottom_left", 10, H - 330, 200, 120);
  add("native_ads_bottom_center", W / 2 - 100, H - 330, 200, 120);
  add("native_ads_bottom_right", W - 210, H - 330, 200, 120);
  add("icon_top_left", 15 + a, 240 + h, 135, 135);
  add("icon_top_center", W / 2 - 60 + a, 240 + h, 135, 135);
  add("icon_top_right", W - 135 + a, 240 + h, 135, 135);
  add("icon_center_right", W - 135 + a, mid, 135, 135);
  add("icon_center_left", 15 + a, mid, 135, 135);
  add("icon_bottom_left", 15 + a, H - 315, 135, 135);
  add("icon_bottom_center", W / 2 - 60 + a, H - 315, 135, 135);
  add("icon_bottom_right", W - 135 + a, H - 315, 135, 135);
  add("tavik_ads_right", W - 135 + a, 120, 135, 135);
  return slots;
}

void ChargeScene::showAdSlots() {
  std::optional<Json> block = toNumber(field(userInfoData(), "is_block"));
  const Json& type = field(userInfoData(), "ads_type");
  // An is_block that is not a number counts as not zero, so it gives no header. An ads_type that
  // is not text becomes empty, which selects the icon footer instead of the banner.
  Json slots = adSlots(block && block->get<double>() == 0, type.is_string() ? type.get<std::string>() : "",
                       device().isAndroid(), mainConfig()._W, mainConfig()._H);
  for (const Json& slot : slots) ads().show(slot["name"].get<std::string>(), slot["options"]);
}

// --- the potion model and the item service

void ChargeScene::modelEvent(const Event& event) {
  if (event.is("charge_model-init-finish")) {
    // Runs at most once per visit, and only with the meter at 0. In that case the cached potions
    // are dropped, and at stage 16 the second and third laps each confirm their own icon. With any
    // progress on the meter the cache is kept.
    if (recordNumber("strength", 0) != 0 || is_initialized) return;
    is_initialized = true;
    model->removeCacheAll();
    if (director().getStage() == 16) {
      int lap = static_cast<int>(recordNumber("lap", 1));
      if (lap == 2) model->confirmIcon(gameConfig().charge_second_icon_id);
      if (lap == 3) model->confirmIcon(gameConfig().charge_third_icon_id);
    }
  } else if (event.is("charge_model-fullCharge-finish")) {
    rewards_->fullChargeFinished();
  } else if (event.name.rfind("shop_model-", 0) == 0) {
    rewards_->shopEvent(event);
  }
}

// --- the view

void ChargeScene::viewEvent(const Event& event) {
  if (event.is("charge_view-touchEventListener")) {
    touched(event);
  } else if (event.is("charge_view-remove")) {
    collected(event);
  } else if (event.is("charge_view-createPotions")) {
    model->saveCache(event["data"]);
  } else if (event.is("charge_view-createPotion")) {
    model->addCache(event["additional_data"]);
  } else if (event.is("charge_view-hidePopup-finish")) {
    // Gone: what waits behind the popup comes now.
    modalQueue().withdraw(popupTurn);
    popupTurn = {};
    if (!ss_is_view && !is_limited) showBanners();
  } else if (event.is("charge_view-tapEventListener")) {
    const Json& value = event["value"];
    std::string tapped = value.is_string() ? value.get<std::string>() : "";
    if (tapped == "shop") {
      hideBanners();
      sceneflow().showOverlay("Controller.shop");
    } else if (tapped == "roulette") {
      sceneflow().showOverlay("Controller.bonus");
    } else {
      rewards_->tapped(tapped);
    }
  }
}

void ChargeScene::touched(const Event& event) {
  ChargeCounters& counters = chargeCounters();
  // Both counters go up for each touch, whether or not it hits a potion; collected() tests them
  // later.
  counters.touch += 1;
  counters.waiting += 1;
  std::string key = event["value"].is_string() ? event["value"].get<std::string>() : "";
  if (viewer->charge_avatar) {
    viewer->charge_avatar->move(toNumber(event["x"]).value_or(Json(0)).get<double>(),
                                toNumber(event["y"]).value_or(Json(0)).get<double>(), 300);
  }
  auto it = viewer->potions.find(key);
  // A key that is not among the potions ends here, after the touch has been counted and the avatar
  // sent off.
  if (it == viewer->potions.end()) return;
  if (!it->second->is_dead) {
    viewer->remove(key);
    return;
  }
  // Only a potion with is_dead set also loses its model cache entry, and it does so before the
  // view removes it.
  model->removeCache(event["params"]);
  viewer->remove(key);
}

void ChargeScene::collected(const Event& event) {
  const Json& icon = event["params"];
  strength().autoIncrement();

  const Json& id = field(icon, "id");
  DollModel& dolls = doll_model();
  dolls.update_harvest(id);
  Json listed = dolls.get(id);
  if (recordValue(listed, "unlock", 0) == 0) dolls.update(id);

  if (recordNumber("tutorial", 0) == 3 && recordValue(listed, "is_view", 0) == 0 && !viewer->popupGroup &&
      !modalQueue().queued(popupTurn) && recordNumber("strength", 0) < recordNumber("strength_limit", 100)) {
    // The popup takes its turn behind what is in front; the icon counts as seen when it is shown.
    popupTurn = modalQueue().popup([this, icon, id]() -> engine::GroupPtr {
      if (ChargeScene::current() != this || is_limited || !viewer || viewer->popupGroup) return nullptr;
      sound().play("geted");
      doll_model().update_view(id);
      viewer->showPopup(icon);
      rewards_->prepareGetedShare(icon);
      later(300, [this] { hideBanners(); });
      return viewer->popupGroup;
    });
  }

  playerInfoData()["recoveryTime"] = wallClock().time();
  model->potionNum -= 1;
  playerInfoData()["potion"] = model->potionNum;
  playerInfo().save();
  if (model->potionNum < model->potionLimit) model->startTimer();

  ChargeCounters& counters = chargeCounters();
  // An interval of 0 or less would divide by zero; it means "never" here.
  int interval = static_cast<int>(sessionNumber("icon_interval"));
  if (!is_limited && interval > 0 && counters.touch % interval == 0) director().createAds(1);

  if (model->potionNum == 0 && counters.waiting >= 20) {
    counters.waiting = 0;
    rewards_->waitingDialog();
  }

  if (recordNumber("tutorial", 0) == 1) {
    if (chargeLinks().hideTutorial) chargeLinks().hideTutorial();
    later(800, [] {
      if (chargeLinks().showTutorial) {
        chargeLinks().showTutorial(3, false);
      } else {
        missing("tutorial step 3 (View.tutorial_view)");
      }
    });
    playerInfoData()["tutorial"] = 2;
    playerInfo().save();
  }
}

void ChargeScene::tutorialTapped(const std::string& status) {
  if (status != "tutorial3") return;
  // The value 3 marks the tutorial as finished, and collected() requires it before showing
  // first-time popups.
  playerInfoData()["tutorial"] = 3;
  playerInfo().save();
  if (chargeLinks().hideTutorial) chargeLinks().hideTutorial();
  showBanners();
}

// --- the meter: short stories and the stage clear

void ChargeScene::meterEvent(const Event& event) {
  if (event.is("strength-over-finish")) {
    stageClear();
    return;
  }
  // With thresholds 30 and 60, reaching 30 opens story 1, sets boarder to 60 and stores shortStory
  // as 2. A jump straight to 70 still opens one story now; the second waits for the next meter
  // update. boarder moves before the popup opens, so an update sent meanwhile is compared with the
  // next threshold.
  if (!event.is("strength-update-finish") || !boarder) return;
  if (recordNumber("strength", 0) < *boarder) return;
  int shortStory = static_cast<int>(recordNumber("shortStory", 1));
  boarder = threshold(shortStory + 1);
  int phase = static_cast<int>(recordNumber("storyPhase", 1));
  if (chargeLinks().openShortStory) {
    chargeLinks().openShortStory(phase, shortStory);
  } else {
    missing("the short-story popup for stage " + std::to_string(phase) + ", story " + std::to_string(shortStory) +
            " (View.play_view)");
  }
  playerInfo().set("shortStory", shortStory + 1);
}

void ChargeScene::storyPopupShown(const engine::DisplayObjectPtr& popup) {
  // While this is set, closing another popup leaves the banners hidden. storyPopupHidden clears it
  // and shows them only if no other popup is open and the stage is not cleared.
  ss_is_view = true;
  hideBanners();
  if (popup && viewer && viewer->screen_group) viewer->screen_group->insert(popup);
}

void ChargeScene::storyPopupTapped(const std::string& value) {
  if (value == "popup" || value == "bg") {
    if (chargeLinks().showStoryText) chargeLinks().showStoryText();
  } else if (value == "close") {
    if (chargeLinks().hideStoryPopup) chargeLinks().hideStoryPopup();
  }
}

void ChargeScene::storyPopupHidden() {
  ss_is_view = false;
  if (!is_limited && viewer && !viewer->popupGroup) showBanners();
}

void ChargeScene::stageClear() {
  // Keeps the phase being cleared. The completion below reads storyPhase again after
  // director().next(), and uses that value for the limit and the unlocks.
  Json params = {{"id", static_cast<int>(recordNumber("storyPhase", 1))}, {"first", true}, {"epilogue", false}};
  // A repeated strength-over event stops here, so the stage is not advanced twice.
  if (is_limited) return;
  if (director().getStage() == 16) {
    playerInfoData()["epilogue"] = 1;
    playerInfo().save();
    params["epilogue"] = true;
  }
  viewer->hidePopup(true);
  if (chargeLinks().hideStoryPopup) chargeLinks().hideStoryPopup();
  ads().destroy();
  hideBanners();
  ads().destroy();
  is_limited = true;
  // The order matters: the log entry is written before next() so that it reports the cleared
  // stage, the new limit is set before the meter is reset to it, and the scene change comes last.
  // The lambda captures params by value and nothing of the scene.
  viewer->complete([params] {
    analytics().logEvent("story-clear",
                         Json{{"level", field(playerInfoData(), "level")}, {"stage", field(playerInfoData(), "storyPhase")}});
    director().next();
    int phase = static_cast<int>(recordNumber("storyPhase", 1));
    int limit = gameConfig().storyLimit(phase);
    strength().limit = limit;
    playerInfoData()["strength_limit"] = limit;
    strength().reset(std::nullopt, limit);
    if (chargeLinks().unlockEpisode) {
      chargeLinks().unlockEpisode(phase);
    } else {
      missing("the episode unlock of stage " + std::to_string(phase) + " (Model.story_model update)");
    }
    if (chargeLinks().unlockGrowth) {
      chargeLinks().unlockGrowth(phase);
    } else {
      missing("the growth unlock of stage " + std::to_string(phase) + " (Model.avatar_model update)");
    }
    sceneflow().gotoScene("Controller.screen", SceneFlowOptions{params, 0});
  });
}

// --- bars, helper, ads

void ChargeScene::barEvent(const Event& event) {
  const Json& value = event["value"];
  // The footer, helper and status bars share this handler. A value that is not text becomes empty
  // and matches no button, but a status tap opens the profile whatever its value.
  std::string tapped = value.is_string() ? value.get<std::string>() : "";
  if (event.is("footer-tapEventListener")) {
    if (tapped == "home") {
      sceneflow().gotoScene("Controller.play");
    } else if (tapped == "story") {
      sceneflow().gotoScene("Controller.album");
    } else if (tapped == "ads") {
      if (mainConfig().isDeveloped) {
        ads().show("interstitial");
      } else {
        platform().openURL(mainConfig().urlBase + "store.php");
      }
    }
  } else if (event.is("status-tapEventListener")) {
    sceneflow().showOverlay("Controller.profile");
  } else if (event.is("helper-tapEventListener") && tapped == "helper") {
    rewards_->helperTapped();
  }
}

void ChargeScene::adsEvent(const Event& event) {
  if (event.is("reward")) {
    rewards_->videoRewarded();
  } else if (event.is("closed")) {
    rewards_->videoClosed();
  }
  auto slot = Ads::closedHouseAd(event);
  // When a house ad closes while a popup, a story popup or the stage clear is up, its slot is
  // hidden 500 ms later. On the plain screen the slot is left alone.
  if (slot && (ss_is_view || is_limited || (viewer && viewer->popupGroup))) {
    later(500, [slot = *slot] { ads().hide(slot); });
  }
}

// --- every frame and the system events

void ChargeScene::frame(double timeMs) {
  ChargeCounters& counters = chargeCounters();
  auto t = static_cast<std::int64_t>(std::floor(timeMs));
  // The marks live in the shared counters, so the spacing carries over between visits. The
  // roulette clock is refreshed once more than 1000 ms have passed, not on each frame.
  if (t - counters.rouletteMark > 1000) {
    counters.rouletteMark = t;
    viewer->updateRoulette(*toNumber(Json(RouletteModel::remaining())));
  }
  // The interval is in seconds: a setting of 30 shows the helper after more than 30000 ms.
  // Developer builds skip this timed showing.
  if (t - counters.helperMark > static_cast<std::int64_t>(gameConfig().charge_helper_interval) * 1000 &&
      !mainConfig().isDeveloped) {
    counters.helperMark = t;
    if (viewer->helper) viewer->helper->show(viewer->helper_group);
  }
}

void ChargeScene::systemEvent(int type) {
  switch (static_cast<engine::SystemEventType>(type)) {
    case engine::SystemEventType::applicationSuspend:
      chargeCounters().suspendTime = wallClock().time();
      break;
    case engine::SystemEventType::applicationExit:
      // A recovery time of 180 seconds sets the reminder and 179 does not. exit() applies the same
      // limit when the player leaves the scene, on Android and iOS.
      if (model && model->getRecoverTime() >= reminderSeconds) setReminder(model->getRecoverTime());
      break;
    case engine::SystemEventType::applicationResume:
      rewards_->resumed();
      break;
    default:
      break;
  }
}

void ChargeScene::exit(const engine::SceneEvent&) {
  if ((device().isAndroid() || device().isIos()) && model && model->getRecoverTime() >= reminderSeconds) {
    setReminder(model->getRecoverTime());
  }
  if (model) model->stopTimer();
  modalQueue().withdraw(popupTurn);
  popupTurn = {};
  if (viewer) viewer->destroy();
  if (chargeLinks().removeReview) chargeLinks().removeReview();
  if (listening_) listen(false);
  if (onScreen == this) onScreen = nullptr;
}

void ChargeScene::overlayBegan(const engine::SceneEvent&) { tutorial_view().coverTutorialCharge(true); }

void ChargeScene::overlayEnded(const engine::SceneEvent&) {
  tutorial_view().coverTutorialCharge(false);
  // The loop player is stopped and released before "home" starts, so the home loop begins afresh
  // whatever the overlay was playing.
  Sound& bank = sound();
  bank.stop(bank.loopPlayer);
  bank.loopPlayer.reset();
  bank.loopPlay("home");
}

}  // namespace velmora::game
