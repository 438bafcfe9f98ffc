#include "game/controller/bonus.h"

#include "game/controller/director.h"
#include "game/controller/playerInfo.h"
#include "game/controller/sound.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/roulette/roulette.h"
#include "game/module/roulette/roulette_model.h"
#include "game/plugin/ads.h"
#include "game/plugin/notification.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/scene.h>
#include <velmora/engine/wall_clock.h>

#include <cmath>

namespace velmora::game {

BonusLinks& bonusLinks() {
  BonusLinks& links = package::loaded<BonusLinks>();
  // Checked on each call, so an emptied link is filled again and spin can call it without a test.
  if (!links.setNotification) {
    links.setNotification = [](const std::string& name, std::int64_t seconds) { notification().set(name, seconds); };
  }
  return links;
}

namespace {
BonusScene* onScreen = nullptr;
}  // namespace

BonusScene* BonusScene::current() { return onScreen; }

BonusScene::BonusScene() {
  modelListener_ = makeListener([](const Event& event) {
    if (event.is("roulette_model-get")) sound().play("geted");
  });
  tapListener_ = makeListener([this](const Event& event) {
    if (event.is("roulette-tapEventListener") && event["value"].is_string()) tapped(event["value"].get<std::string>());
  });
  adsListener_ = makeListener([this](const Event& event) { adsEvent(event); });
}

BonusScene::~BonusScene() {
  if (onScreen == this) onScreen = nullptr;
  // listening_ is still set when exit never ran; the shared sources must then drop this scene's
  // listeners.
  if (listening_ && hasPlatform()) listen(false);
}

// One function for both directions keeps the pairs of source and listener identical; the callers
// test listening_ so that nothing is attached twice.
void BonusScene::listen(bool on) {
  auto both = [on](EventObject& source, const Listener& listener) {
    if (on) {
      source.addEventListener(listener);
    } else {
      source.removeEventListener(listener);
    }
  };
  both(roulette_model(), modelListener_);
  both(roulette(), tapListener_);
  both(ads(), adsListener_);
  listening_ = on;
}

void BonusScene::willEnter(const engine::SceneEvent&) {
  if (!listening_) listen(true);
  onScreen = this;
  wheel_ = roulette().create();
  wheel_->show(scene ? scene->view() : nullptr);
  ads().hide("interstitial");
}

std::string BonusScene::coolDownMessage(double remaining) {
  const auto m = static_cast<long long>(std::floor(remaining / 60));
  const auto s = static_cast<long long>(std::ceil(std::fmod(remaining, 60)));
  const std::string seconds = std::to_string(s) + "秒\n可以转动轮盘。";
  return m == 0 ? "再过" + seconds : "再过" + std::to_string(m) + "分" + seconds;
}

bool BonusScene::back() {
  tapped("back");
  return true;
}

void BonusScene::tapped(const std::string& value) {
  if (value == "back") {
    // While the wheel turns the close button is refused as the back key is: closing would cancel
    // the brakes, and the video watched and the cool-down spent would pay nothing.
    if (wheel_ && (wheel_->spinning || !wheel_->stopped)) return;
    sceneflow().hideOverlay();
  } else if (value == "play") {
    // The start button is hidden while the wheel turns; a tap that still arrives changes nothing.
    if (!wheel_ || wheel_->spinning || !wheel_->stopped) return;
    const double remaining = RouletteModel::remaining();
    if (remaining > 0) {
      alerts().showAlert(engine::AlertDef{.title = "", .message = coolDownMessage(remaining), .buttons = {"OK"}, .onComplete = {}});
    } else if (mainConfig().isDeveloped) {
      offerSpin("转动奖励轮盘。");
    } else {
      alerts().showAlert(engine::AlertDef{.title = videoTitle,
                                          .message = videoMessage,
                                          .buttons = {"看动画", "不看"},
                                          .onComplete = [](const engine::AlertEvent& event) {
                                            if (event.action != engine::AlertAction::clicked || event.index != 1) return;
                                            Sound& bank = sound();
                                            bank.stop(bank.loopPlayer);
                                            bank.loopPlayer.reset();
                                            ads().show("rewardedVideo");
                                          }});
    }
  } else if (value == "stop") {
    sound().play("push");
    if (wheel_) wheel_->stop();
  }
}

void BonusScene::adsEvent(const Event& event) {
  if (event.is("reward")) {
    offerSpin("转动奖励轮盘");
  } else if (event.is("closed")) {
    ads().prepare("rewardedVideo");
  }
  // The mediation puts back every ad it took down for a house ad once that closes, the banners
  // the wheel keeps down among them: down they go again.
  if (auto slot = Ads::closedHouseAd(event)) {
    // The handle is kept so that exit can cancel the hide; otherwise it could take a slot down
    // after the overlay has gone.
    houseAdHides_.push_back(
        timers().performWithDelay(houseAdHideMs, [slot = *slot](const engine::TimerEvent&) { ads().hide(slot); }));
  }
}

// The spin starts when the alert closes, whichever way it is closed; not when the overlay has
// closed meanwhile.
void BonusScene::offerSpin(const std::string& message) {
  alerts().showAlert(engine::AlertDef{.title = "", .message = message, .buttons = {"PLAY"}, .onComplete = [](const engine::AlertEvent&) {
                                        if (BonusScene* open = current()) open->spin();
                                      }});
}

void BonusScene::spin() {
  // A second alert must not spin twice.
  if (!wheel_ || wheel_->spinning || !wheel_->stopped) return;
  Sound& bank = sound();
  bank.play("push");
  bank.play_roulette();
  playerInfoData()["roulette_time"] = wallClock().time();
  // The start time is saved before the wheel turns, so the record holds it even if the game ends
  // in the middle of the spin.
  playerInfo().save();
  wheel_->play();
  if (device().isAndroid() || device().isIos()) bonusLinks().setNotification("roulette", RouletteModel::diff());
}

void BonusScene::exit(const engine::SceneEvent&) {
  for (engine::TimerHandle handle : houseAdHides_) timers().cancel(handle);
  houseAdHides_.clear();
  Sound& bank = sound();
  bank.stop(bank.roulette_player);
  bank.roulette_player.reset();
  if (wheel_) {
    wheel_->remove();
    wheel_.reset();
  }
  director().createAds(*toNumber(Json(user_model().number("page_interval"))));
  if (listening_) listen(false);
  if (onScreen == this) onScreen = nullptr;
  ads().display("interstitial");
}

}  // namespace velmora::game
