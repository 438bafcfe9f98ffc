#include "game/controller/play.h"

#include "game/controller/avatar.h"
#include "game/controller/director.h"
#include "game/controller/footer.h"
#include "game/controller/header.h"
#include "game/controller/music.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/review.h"
#include "game/controller/sound.h"
#include "game/controller/status.h"
#include "game/model/avatar_model.h"
#include "game/model/doll_model.h"
#include "game/model/shop_model.h"
#include "game/model/story_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/modal_queue.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/random.h"
#include "game/plugin/ads.h"
#include "game/view/play_view.h"
#include "game/view/tutorial_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/runtime.h>
#include <velmora/engine/storage.h>
#include <velmora/engine/wall_clock.h>

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace velmora::game {

namespace {

// willEnter and exit both walk this list, so an object added here is subscribed and released
// together.
std::vector<EventObject*> announcers() {
  return {&user_model(), &shop_model(),  &avatar_model(), &play_view(), &tutorial_view(), &story_model(),
          &director(),   &strength(),    &ads(),          &avatar(),    &header(),        &footer(),
          &status(),    &review()};
}

void alertOk(const std::string& title, const std::string& message, std::function<void()> answered = {}) {
  engine::AlertDef def{.title = title, .message = message, .buttons = {"OK"}};
  if (answered) def.onComplete = [answered = std::move(answered)](const engine::AlertEvent&) { answered(); };
  alerts().showAlert(std::move(def));
}

// A flow's end reached by several ways (a claim answered, a dialog left) runs its next step once.
std::function<void()> once(std::function<void()> step) {
  auto left = std::make_shared<std::function<void()>>(std::move(step));
  return [left] {
    if (!*left) return;
    std::function<void()> run = std::move(*left);
    *left = nullptr;
    run();
  };
}

int stage() { return static_cast<int>(playerInfo().integer("storyPhase", 1)); }

}  // namespace

// One listener serves the scene's whole life, because exit must pass the same object that was
// registered.
HomeScene::HomeScene() {
  listener_ = makeListener([this](const Event& event) { onEvent(event); });
}

// When true, the share offers and the growth claim are silent, and the ads button shows an
// interstitial in place of the store page.
bool HomeScene::wallsHidden() const { return mainConfig().isDeveloped; }

// Use this for delayed work that touches the scene or its views: the handle goes into pending_,
// which exit cancels.
void HomeScene::later(int ms, std::function<void()> action) {
  pending_.push_back(timers().performWithDelay(ms, [action](const engine::TimerEvent&) { action(); }));
}

void HomeScene::inTurn(int ms, std::function<void()> show) {
  turns_.push_back(modalQueue().after(ms, std::move(show)));
}

ShareOptions HomeScene::standardShareOptions() const {
  const MainConfig& config = mainConfig();
  ShareOptions options;
  options.type = "login";
  options.service = "twitter";
  options.message = config.default_message;
  options.image = config.ImgDir + "share/banner/" +
                  std::to_string(gameConfig().avatar_array[static_cast<std::size_t>(
                      std::clamp(stage(), 1, gameConfig().max_stage))]) +
                  ".jpg";
  options.url = config.urlBase + "sc.php";
  options.listener = [](const Event&) {};
  return options;
}

void HomeScene::willEnter(const engine::SceneEvent& event) {
  onScreen_ = true;
  bool entryHasParams = !event.params.is_null() && !event.params.empty();
  if (entryHasParams) params = Json::parse(event.params.dump());

  for (EventObject* announcer : announcers()) announcer->addEventListener(listener_);
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& system) { onSystem(system); });

  // The stage's meter limit before the header is built: its numbers are read once, on building
  // (a first home screen of a new lap would show the last stage's limit otherwise).
  int limit = gameConfig().storyLimit(stage());
  strength().limit = limit;
  playerInfoData()["strength_limit"] = limit;

  object = play_view().create(scene ? scene->view() : nullptr);
  tutorial_view().init();
  avatar_model().init();
  doll_model().init(stage());

  std_share_option = standardShareOptions();

  if (playerInfo().number("storyPhase", 1) > user_model().number("ads_stage")) {
    showAdSlots();
  }
  if (sceneflow().getPrevious() != "Controller.screen" && !entryHasParams) {
    director().createAds(*toNumber(Json(user_model().number("page_interval"))));
  }

  // The day's offer waits for a player who has finished the tutorial, and for her evolution to be
  // over (it follows the level-up panel): an alert over either would hide what the player is there for.
  if (!truthy(field(params, "evolution"))) dailyShareOffer();
  reviewPromptAtStage4();
}

void HomeScene::exit(const engine::SceneEvent&) {
  for (engine::TimerHandle handle : pending_) timers().cancel(handle);
  pending_.clear();
  for (engine::AlertHandle turn : turns_) modalQueue().withdraw(turn);
  turns_.clear();
  modalQueue().withdraw(panelTurn_);
  panelTurn_ = {};
  photoAsked_ = false;
  growthPosting_ = false;
  dailyWaitsForWalls_ = false;
  onScreen_ = false;
  // Answers that come after the scene is left are not heard: nothing waits on them.
  claimsWaiting_.clear();
  for (EventObject* announcer : announcers()) announcer->removeEventListener(listener_);
  runtime().removeEventListener(systemListener_);
  systemListener_ = 0;
  tutorial_view().hideTutorial();
  play_view().destroy();
  object = nullptr;
}

void HomeScene::showAdSlots() {
  const MainConfig& config = mainConfig();
  double d = device().isAndroid() ? 0 : -5;
  if (toText(field(userInfoData(), "ads_type")) == "banner") {
    ads().show("footer", Json{{"x", 0}, {"y", config._H - 190 + d}, {"width", config._W}, {"height", 100},
                              {"service", "nend"}});
  } else {
    ads().show("icon_home", Json{{"x", -10}, {"y", config._H - 210}, {"width", config._W}, {"height", 135},
                                 {"service", "nend"}});
  }
  ads().show("play_icon", Json{{"x", config._W / 2 - 30}, {"y", 20}, {"width", 135}, {"height", 135},
                               {"service", "nend"}});
  ads().show("pellow", Json{{"x", 130}, {"y", 310}, {"width", 180}, {"height", 150}, {"service", "tavik"},
                            {"bg_x", 130}, {"bg_y", 285}});
}

// Once a day, on the first home screen of the day after the tutorial: the session announcement
// the offer was tied to reaches only the start scene, so the home entry stands in for it.
void HomeScene::dailyShareOffer(bool wallsKnown) {
  if (!onScreen_) return;
  if (playerInfo().integer("tutorial", 0) < 3) return;
  if (!truthy(field(userInfoData(), "is_incentive"))) return;
  std::int64_t today = wallClock().date().yyyymmdd();
  if (today <= playerInfo().integer("login_time", 0)) return;
  // Walls count as hidden until the ad configuration says otherwise: the first home screen of a
  // launch comes before it, and would spend the day's offer without showing it. It waits instead.
  if (wallsHidden() && !ads().ready && !wallsKnown) {
    dailyWaitsForWalls_ = true;
    return;
  }
  playerInfo().set("login_time", today);
  if (wallsHidden()) return;
  engine::AlertDef offer{.title = "☆1天1次的特别机会☆",
                         .message = "1天1次在主号发推特，可获得回复蓄力的" + gameConfig().charge_potion_name + "！",
                         .buttons = {"分享", "自己慢慢来"}};
  offer.onComplete = [this](const engine::AlertEvent& answer) {
    if (answer.action != engine::AlertAction::clicked || answer.index != 1) return;
    // Its own options (the stage-clear offer may have made the standard ones a "clear" post) and
    // its own claim: the day's reward is not one of the evolution's, so the guard does not hold it.
    ShareOptions options = standardShareOptions();
    std::string key = "login_share" + toText(field(playerInfoData(), "login_time"));
    options.listener = [this, key](const Event&) {
      claim(key, {}, false);
      claimGuard = false;
    };
    inTurn(500, [options] { share().post(options); });
  };
  alerts().showAlert(std::move(offer));
}

// The review prompt once per launch, on a home screen at stage 4 that runs no evolution (it would
// pop up in the middle of it), unless the player has reviewed (1) or closed the prompt at this
// stage or later (-stage).
void HomeScene::reviewPromptAtStage4() {
  if (reviewAsked_ || stage() != 4 || truthy(field(params, "evolution"))) return;
  std::int64_t answered = playerInfo().integer("review", 0);
  // A stored -3 still asks at stage 4, since 3 is below 4; -4 or -5 doesn't.
  if (answered == 1 || std::llabs(answered) >= 4) return;
  reviewAsked_ = true;
  later(500, [] { review().show(); });
}

void HomeScene::claim(const std::string& key, std::function<void()> done, bool guarded) {
  if (guarded && claimGuard) {
    if (done) done();
    return;
  }
  showModal();
  claimsWaiting_.push_back(std::move(done));
  shop_model().share(key);
  if (guarded) claimGuard = true;
}

void HomeScene::claimAnswered(const Event& event) {
  std::function<void()> done;
  if (!claimsWaiting_.empty()) {
    done = std::move(claimsWaiting_.front());
    claimsWaiting_.pop_front();
  }
  if (event.is("shop_model-failed")) {
    // The request layer has taken the busy modal down and told the player.
    if (done) done();
    return;
  }
  hideModal();
  // A claim made from the level-up panel is answered over it.
  modalQueue().over(panelTurn_, [&] {
    if (event["phase"] == "success") {
      alertOk("", "获得回复蓄力的" + gameConfig().charge_potion_name + "了！", done);
    } else {
      alertOk("", "已分享。", done);
    }
  });
}

void HomeScene::onEvent(const Event& event) {
  const MainConfig& config = mainConfig();
  const std::string value = toText(event["value"]);
  if (event.is("avatar-create")) {
    if (!truthy(field(params, "evolution"))) return;
    later(300, [this] {
      avatar().stopComment();
      sound().play("evolute");
      avatar().evolutionAvatar();
      params["evolution"] = false;
      later(300, [] { ads().hide("interstitial"); });
    });
  } else if (event.is("avatar-evolutionAvatar-finish")) {
    if (!truthy(event["evolution"])) return;
    avatar().changeStatus();
    sound().play("geted");
    claimGuard = false;
    // The panel takes its turn: a dialog already up (a message, a remote popup) is answered first.
    panelTurn_ = modalQueue().popup([] {
      play_view().showLevelUpResponse();
      return play_view().levelUpGroup;
    });
  } else if (event.is("play_view-tapEventListener")) {
    if (value == "change") {
      levelUpChange();
    } else if (value == "level_twitter" || value == "level_line") {
      growthShare(value == "level_line" ? "line" : "twitter");
    }
  } else if (event.is("hidden_wall")) {
    if (dailyWaitsForWalls_) {
      dailyWaitsForWalls_ = false;
      dailyShareOffer(true);
    }
  } else if (event.is("shop_model-share") ||
             (event.is("shop_model-failed") && toText(event["operation"]) == "share")) {
    claimAnswered(event);
  } else if (event.is("tutorial_view-init-finish")) {
    if (playerInfo().integer("tutorial", 0) == 0) {
      avatar().stopComment();
      music::switchLoop("home");
      later(500, [] {
        ads().hide("interstitial");
        tutorial_view().showTutorial();
      });
    } else {
      avatar().comment();
    }
  } else if (event.is("tutorial_view-tap-finish")) {
    if (toText(event["status"]) != "tutorial1") return;
    playerInfo().set("tutorial", 1);
    tutorial_view().hideTutorial();
    sceneflow().gotoScene("Controller.charge", SceneFlowOptions{nullptr, 0});
  } else if (event.is("footer-tapEventListener")) {
    if (value == "charge") {
      sceneflow().gotoScene("Controller.charge", SceneFlowOptions{nullptr, 0});
    } else if (value == "story") {
      sceneflow().gotoScene("Controller.album", SceneFlowOptions{nullptr, 0});
    } else if (value == "ads") {
      if (wallsHidden()) {
        ads().show("interstitial");
      } else {
        platform().openURL(config.urlBase + "store.php");
      }
    }
  } else if (event.is("header-tapEventListener")) {
    if (value == "shop") {
      ads().hide("interstitial");
      sceneflow().showOverlay("Controller.shop", SceneFlowOptions{nullptr, 0});
    } else if (value == "photo") {
      photoShare();
    }
  } else if (event.is("status-tapEventListener")) {
    sceneflow().showOverlay("Controller.profile", SceneFlowOptions{Json{{"current", name}}, 0});
  } else if (event.is("review-show")) {
    ads().hide("interstitial");
  } else if (event.is("review-remove")) {
    ads().display("interstitial");
  } else if (event.is("review-tapEventListener")) {
    if (value == "review") {
      review().remove();
      storePage.opened();
      platform().openURL(config.urlBase + "sc.php");
    } else if (value == "close") {
      playerInfo().set("review", -stage());
      review().remove();
    }
  } else if (event.is("strength-update-finish")) {
    if (play_view().header) play_view().header->reloadPoint();
  }
}

void HomeScene::onSystem(const engine::SystemEvent& event) {
  if (!storePage.returned(event)) return;
  alertOk("", gameConfig().charge_icon_name + "上限增加了。");
  playerInfo().raise("potionLimit", 25);
  playerInfo().set("review", 1);
  review().remove();
}

void HomeScene::levelUpChange() {
  if (!play_view().levelUpGroup) return;  // a second tap on the closing panel
  ads().display("interstitial");
  play_view().hideLevelUpResponse();
  modalQueue().withdraw(panelTurn_);
  panelTurn_ = {};
  music::switchLoop("home");
  if (avatar().avatar) avatar().avatar->x = 0.65 * mainConfig()._W;
  avatar().comment();
  director().createAds(*toNumber(Json(user_model().number("page_interval"))));
  // The day's offer held back while her evolution was on screen comes after the whole of this
  // one: its choice, its post and its claim's answer.
  inTurn(500, [this] { stageClearOffer(once([this] { dailyShareOffer(); })); });
}

void HomeScene::stageClearOffer(std::function<void()> then) {
  if (wallsHidden()) {
    then();
    return;
  }
  engine::AlertDef offer{.title = "☆只属现在的特别机会☆",
                         .message = "以主号发推特，现在可以获得回复蓄力的" + gameConfig().charge_potion_name + "！",
                         .buttons = {"分享", "自己慢慢来"}};
  offer.onComplete = [this, then](const engine::AlertEvent& answer) {
    if (answer.action != engine::AlertAction::clicked || answer.index != 1) {
      then();
      return;
    }
    std_share_option.type = "clear";
    std_share_option.name = toText(field(avatar_model().get(stage()), "name"));
    std::string key = "stage-" + toText(field(playerInfoData(), "level"));
    std_share_option.listener = [this, key, then](const Event&) { claim(key, then); };
    std_share_option.abandoned = then;
    inTurn(500, [this] { share().post(std_share_option); });
  };
  alerts().showAlert(std::move(offer));
}

void HomeScene::growthShare(const std::string& service) {
  const MainConfig& config = mainConfig();
  ShareOptions options;
  options.type = "growth";
  options.service = "twitter";
  options.name = toText(field(avatar_model().get(stage()), "name"));
  options.message = config.default_message;
  options.image = config.ImgDir + "share/banner/" + std::to_string(stage()) + ".jpg";
  options.url = config.urlBase + "sc.php";
  options.listener = [this](const Event&) {
    if (wallsHidden()) return;
    engine::LocalDate now = wallClock().date();
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour, now.min);
    claim("success-" + toText(field(playerInfoData(), "level")) + "-" + stamp + "-" +
          std::to_string(random::between(1, 1000)));
  };
  // One post per panel, however often its buttons are tapped while the first is on its way.
  if (growthPosting_) return;
  growthPosting_ = true;
  later(500, [this, options, service] {
    growthPosting_ = false;
    modalQueue().over(panelTurn_, [&] {
      if (service == "line") {
        share().line(options);
      } else {
        share().twitter(options);
      }
    });
  });
}

void HomeScene::photoShare() {
  const MainConfig& config = mainConfig();
  // Two taps on the button ask once.
  if (photoAsked_) return;
  photoAsked_ = true;
  if (object) {
    // The picture is of her, not of what she is saying: her speech bubble stays out of it.
    engine::GroupPtr bubble = avatar().commentGroup;
    bool shown = bubble && bubble->isVisible;
    if (shown) bubble->isVisible = false;
    director().saveImage(object);
    if (shown) bubble->isVisible = true;
  }
  inTurn(100, [this, config] {
    engine::AlertDef ask{.title = "☆SNS分享☆", .message = "要通过SNS分享现在的前女友吗？", .buttons = {"是", "否"}};
    ask.onComplete = [this, config](const engine::AlertEvent& answer) {
      photoAsked_ = false;
      if (answer.action != engine::AlertAction::clicked || answer.index != 1) return;
      // Cancelled with every other delayed action when the scene is left.
      later(500, [config] {
        ShareOptions options;
        options.type = "photo";
        options.fever = false;
        options.service = "twitter";
        options.message = config.default_message;
        options.image = "share.jpg";  // the screenshot just saved by the director
        options.imageDir = "documents";
        options.url = config.urlBase + "sc.php";
        options.listener = [](const Event&) {};
        share().twitter(options);
      });
    };
    alerts().showAlert(std::move(ask));
  });
}

}  // namespace velmora::game
