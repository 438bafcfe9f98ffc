// The bonus roulette over the charge screen against a real velmora-server: the rewarded video
// that buys a spin (watched, or closed early), the walls-hidden spin, the spin and stop with the
// prize under the pointer granted and the reminder set, the cool-down texts, a start time in the
// future, the potion prize claimed from the server, the experience prize that clears the stage,
// and the way out with the banners put back.
#include "charge_fixture.h"

#include "game/controller/bonus.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/sound.h"
#include "game/driver/headless_host.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/roulette/roulette.h"
#include "game/module/roulette/roulette_model.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/ads/ad_service.h"
#include "game/view/charge_view.h"
#include "support/ads_player.h"

#include <velmora/engine/wall_clock.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace velmora::game {
namespace {

using Kind = RouletteModel::Kind;

class BonusServerTest : public testing::ServerSuite {
 protected:

  void SetUp() override {
    auto picture = [this](const std::string& name, int w, int h) {
      testing::writePicture(dir_.path() / "resources" / name, w, h);
    };
    testing::writeChargeResources(picture, dir_.path() / "resources", testing::fixtureIcons());
    const std::pair<const char*, std::pair<int, int>> pictures[] = {
        {"popup.png", {620, 1000}}, {"wheel.png", {500, 500}}, {"pointer.png", {64, 84}},
        {"start.png", {260, 100}},  {"stop.png", {260, 100}},  {"close.png", {200, 72}},
    };
    for (const auto& [name, size] : pictures) picture(std::string(Roulette::imageDir) + name, size.first, size.second);
    // The sounds the overlay plays, as the build makes them.
    std::filesystem::create_directories(dir_.path() / "resources" / "Audio");
    for (const char* sound : {"roulette.mp3", "push.mp3", "geted.mp3", "home.mp3"}) {
      std::filesystem::copy_file(std::filesystem::path(VELMORA_RESOURCE_DIR) / "Audio" / sound,
                                 dir_.path() / "resources" / "Audio" / sound);
    }
    host_ = testing::launchGame(server(), dir_.path());
    settle();
    playerInfoData()["tutorial"] = 3;
    doll_model().init(1);
    testing::recordLinks(links_);
    bonusLinks().setNotification = [this](const std::string& name, std::int64_t seconds) {
      reminders_.emplace_back(name, seconds);
    };
    sceneflow().gotoScene(ChargeScene::name);
    settle();
    testing::closeHouseAds(*host_);  // the interstitial the new screen may bring
  }
  void TearDown() override { host_.reset(); }

  void settle() {
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(host_->settleNetwork(10000));
      host_->advance(250);
    }
  }
  engine::Headless& headless() { return host_->headless(); }
  std::int64_t now() { return headless().platform().clock().time(); }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const engine::AlertInfo& alert : headless().alerts()) out.push_back(alert.message);
    return out;
  }
  /// The open alerts as the runner lists them, front first.
  Json shown() {
    Json out = Json::array();
    for (const engine::AlertInfo& alert : headless().alerts()) {
      out.push_back(Json{{"title", alert.title}, {"message", alert.message}, {"buttons", alert.buttons}});
    }
    return out;
  }
  static Json alert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons) {
    return Json::array({Json{{"title", title}, {"message", message}, {"buttons", buttons}}});
  }
  void dismissAll() {
    while (headless().answerAlert(1)) {
    }
  }
  /// The charge screen's roulette button, then the wheel's growing in.
  void openBonus() {
    ASSERT_TRUE(headless().tap(charge_view().roulette));
    ASSERT_EQ(sceneflow().overlayName(), BonusScene::name);
    headless().advance(400);
  }
  RouletteWheel& wheel() {
    if (!BonusScene::current() || !BonusScene::current()->wheel()) throw std::runtime_error("no wheel on screen");
    return *BonusScene::current()->wheel();
  }
  void tapWheel(const engine::DisplayObjectPtr& button) { ASSERT_TRUE(headless().tap(button)); }
  /// The start button and the video offer's "看动画": the stock configuration's web video, the
  /// server's page opened in the browser (`video_`).
  void startVideo() {
    ASSERT_EQ(ads().serviceOf("rewardedVideo"), "nend");
    tapWheel(wheel().startButton);
    ASSERT_EQ(shown(), alert("【奖励轮盘】", BonusScene::videoMessage, {"看动画", "不看"}));
    ASSERT_TRUE(headless().answerAlert(1));
    ASSERT_TRUE(host_->settleNetwork(10000));
    ASSERT_EQ(headless().openedUrls().size(), 1u);
    video_ = headless().openedUrls()[0];
    ASSERT_NE(video_.find("ads/video.html?session="), std::string::npos) << video_;
  }
  /// Stops the wheel and waits until it rests and grants its prize.
  void stopAndRest() {
    tapWheel(wheel().stopButton);
    headless().advance(4500);
    ASSERT_FALSE(wheel().spinning);
  }

  testing::TempDir dir_;
  std::unique_ptr<HeadlessHost> host_;
  std::string video_;
  testing::LinkLog links_;
  std::vector<std::pair<std::string, std::int64_t>> reminders_;
};

TEST_F(BonusServerTest, a_watched_video_spins_the_wheel_and_the_prize_under_the_pointer_is_granted) {
  ASSERT_FALSE(mainConfig().isDeveloped) << "the stock configuration shows walls";
  openBonus();
  startVideo();
  EXPECT_EQ(playerInfoData()["roulette_time"], 0) << "the cool-down begins with the spin, not the video";
  // Played to its end, the page sends the player back into the game with its solt and hash.
  const std::string back = testing::watchWebVideo(video_);
  ASSERT_FALSE(back.empty()) << video_;
  headless().advance(2000);
  EXPECT_TRUE(headless().alerts().empty()) << "nothing before the player comes back";
  headless().platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationOpen, back});
  headless().advance(500);
  ASSERT_EQ(shown(), alert("", "转动奖励轮盘", {"PLAY"}));
  const std::int64_t began = now();
  ASSERT_TRUE(headless().answerAlert(1));
  EXPECT_TRUE(wheel().spinning);
  EXPECT_EQ(playerInfoData()["roulette_time"], began);
  EXPECT_EQ(reminders_, (std::vector<std::pair<std::string, std::int64_t>>{{"roulette", 300}}));
  EXPECT_TRUE(sound().roulette_player.has_value()) << "the spinning sound loops";
  EXPECT_FALSE(wheel().startButton->isVisible);

  headless().advance(1500);
  tapWheel(wheel().stopButton);
  headless().advance(300);
  const double speed = wheel().body->angularVelocity();
  // A second stop, and a play that reaches the overlay while the wheel turns, change nothing.
  tapWheel(wheel().stopButton);
  roulette().dispatchEvent(Event("roulette-tapEventListener", Json{{"value", "play"}}));
  EXPECT_TRUE(headless().alerts().empty());
  EXPECT_EQ(wheel().body->angularVelocity(), speed);
  headless().advance(4500);
  ASSERT_FALSE(wheel().spinning);
  EXPECT_EQ(playerInfoData()["roulette_time"], began);
  EXPECT_EQ(reminders_.size(), 1u);

  const double rest = wheel().wheel->rotation;
  const Json prize = roulette_model().table[static_cast<std::size_t>(RouletteModel::sector(rest) - 1)];
  ASSERT_EQ(messages(), std::vector<std::string>{RouletteModel::message(prize)}) << "one prize, the pointer's";
  const int value = prize["value"].get<int>();
  switch (prize["key"].get<int>()) {
    case Kind::experienceItem: EXPECT_EQ(playerInfoData()["exp_num"], value); break;
    case Kind::experience: EXPECT_EQ(strength().point, value); break;
    case Kind::rareEncounter: EXPECT_EQ(playerInfoData()["rarity"], value); break;
    case Kind::potionItem:
      settle();
      EXPECT_EQ(userInfoData()["item"], 4);
      break;
  }
  headless().advance(1000);
  EXPECT_EQ(wheel().wheel->rotation, rest) << "at rest";
}

TEST_F(BonusServerTest, walls_hidden_spin_without_a_video_and_the_cool_down_counts_down) {
  mainConfig().isDeveloped = true;
  openBonus();
  tapWheel(wheel().startButton);
  ASSERT_EQ(shown(), alert("", "转动奖励轮盘。", {"PLAY"}));
  const std::int64_t began = now();
  ASSERT_TRUE(headless().answerAlert(1));
  ASSERT_TRUE(host_->settleNetwork(10000));
  EXPECT_FALSE(adService().isShowing()) << "no video";
  EXPECT_TRUE(headless().openedUrls().empty()) << "no web video either";
  EXPECT_TRUE(wheel().spinning);
  EXPECT_TRUE(host_->platform().back());
  EXPECT_EQ(sceneflow().overlayName(), "Controller.bonus") << "the back key does not abandon a spin";
  stopAndRest();
  settle();
  dismissAll();

  struct Case {
    std::int64_t after;
    const char* message;
  } cases[] = {{100, "再过3分20秒\n可以转动轮盘。"}, {250, "再过50秒\n可以转动轮盘。"}};
  for (const Case& c : cases) {
    headless().setWallClock(began + c.after);
    tapWheel(wheel().startButton);
    EXPECT_EQ(shown(), alert("", c.message, {"OK"})) << c.after;
    dismissAll();
    EXPECT_FALSE(wheel().spinning);
  }
  headless().setWallClock(began + 300);
  tapWheel(wheel().startButton);
  EXPECT_EQ(messages(), std::vector<std::string>{"转动奖励轮盘。"}) << "cooled down";
}

TEST_F(BonusServerTest, at_rest_the_back_key_closes_the_wheel_as_its_close_button) {
  openBonus();
  EXPECT_TRUE(host_->platform().back());
  EXPECT_EQ(sceneflow().overlayName(), "");
}

TEST_F(BonusServerTest, a_video_closed_early_pays_nothing_and_keeps_the_cool_down) {
  const std::int64_t earlier = now() - 400;
  playerInfoData()["roulette_time"] = earlier;
  openBonus();
  startVideo();
  // The player closes the browser's video before its end and comes back to the game by hand: the
  // page's way back never opened the game.
  headless().platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationSuspend, ""});
  headless().advance(1000);
  headless().platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationResume, ""});
  headless().advance(8000);
  ASSERT_TRUE(host_->settleNetwork(10000));
  EXPECT_TRUE(headless().alerts().empty()) << "no PLAY";
  EXPECT_FALSE(wheel().spinning);
  EXPECT_EQ(playerInfoData()["roulette_time"], earlier);
  EXPECT_TRUE(reminders_.empty());
  // Not having paid, the wheel is still there to be bought.
  tapWheel(wheel().startButton);
  EXPECT_EQ(messages(), std::vector<std::string>{BonusScene::videoMessage});
}

TEST_F(BonusServerTest, a_start_in_the_future_locks_the_wheel_for_no_more_than_its_cool_down) {
  // The clock was set back a day after a spin: the charge screen's clock, read every second, says
  // the full cool-down and mends the record.
  const std::int64_t opened = now();
  playerInfoData()["roulette_time"] = opened + 86400;
  headless().advance(1100);
  const std::int64_t mended = playerInfoData()["roulette_time"].get<std::int64_t>();
  EXPECT_GE(mended, opened);
  EXPECT_LE(mended, now());
  EXPECT_EQ(charge_view().rouletteClock->text(), changeSeconds(static_cast<double>(mended + 300 - now())));
  EXPECT_EQ((*json::decode(*readText("playerInfo.txt")))["roulette_time"], mended) << "saved";
  headless().setWallClock(mended + 10);
  openBonus();
  tapWheel(wheel().startButton);
  EXPECT_EQ(messages(), std::vector<std::string>{"再过4分50秒\n可以转动轮盘。"});
  dismissAll();
  headless().setWallClock(mended + 300);
  tapWheel(wheel().startButton);
  EXPECT_EQ(messages(), std::vector<std::string>{BonusScene::videoMessage});
}

TEST_F(BonusServerTest, the_potion_prize_is_claimed_from_the_server_and_answered_by_the_charge_screen) {
  openBonus();
  const engine::LocalDate today = headless().platform().clock().date();
  roulette_model().publish(roulette_model().table[1]);
  EXPECT_EQ(messages(), std::vector<std::string>{"回复饮料取得了。"}) << "at once";
  settle();
  EXPECT_EQ(messages(), (std::vector<std::string>{"回复饮料取得了。", "使用了回复饮料取得了。"}));
  EXPECT_EQ(userInfoData()["item"], 4);
  std::vector<Json> claims;
  for (const SentRequest& sent : fnetwork().sent()) {
    if (sent.url == server().baseUrl() + "incentive/share.php") claims.push_back(sent.fields);
  }
  ASSERT_EQ(claims.size(), 1u);
  const std::string type = claims[0]["type"].get<std::string>();
  EXPECT_TRUE(std::regex_match(type, std::regex("roulette-[0-9]{14}"))) << type;
  EXPECT_EQ(type.substr(9, 8), std::to_string(today.yyyymmdd()));
}

TEST_F(BonusServerTest, an_experience_prize_that_fills_the_meter_clears_the_stage_beneath) {
  openBonus();
  strength().point = strength().limit - 5;
  roulette_model().publish(roulette_model().table[3]);  // experience 15
  EXPECT_EQ(messages(), std::vector<std::string>{"经验值15取得了。"});
  ASSERT_TRUE(ChargeScene::current());
  EXPECT_TRUE(ChargeScene::current()->is_limited) << "the stage clear has begun";
  headless().advance(3100);
  EXPECT_EQ(playerInfoData()["storyPhase"], 2);
  EXPECT_EQ(sceneflow().overlayName(), "") << "the episode replaces the screen and its overlay";
}

TEST_F(BonusServerTest, closing_puts_the_banners_back_draws_the_interstitial_chance_and_stops_the_sound) {
  ads().show("charge_footer", Json{{"x", 0}, {"y", 946}, {"width", 640}, {"height", 100}});
  userInfoData()["page_interval"] = 1;  // the director's chance always comes up
  userInfoData()["interstitial"] = 0;
  openBonus();
  EXPECT_FALSE(ads().showing_ads.contains("charge_footer"));
  EXPECT_TRUE(ads().hidden.contains("charge_footer"));
  mainConfig().isDeveloped = true;
  tapWheel(wheel().startButton);
  ASSERT_TRUE(headless().answerAlert(1));
  ASSERT_TRUE(sound().roulette_player.has_value());
  engine::GroupPtr view = wheel().view;
  // While the wheel turns the close button is refused, as the back key is: the spin is paid for.
  tapWheel(wheel().closeButton);
  EXPECT_EQ(sceneflow().overlayName(), BonusScene::name);
  EXPECT_TRUE(wheel().spinning);
  stopAndRest();
  EXPECT_FALSE(headless().alerts().empty()) << "the prize of the spin";
  dismissAll();
  ads().remove("interstitial");
  tapWheel(wheel().closeButton);
  EXPECT_EQ(sceneflow().overlayName(), "");
  EXPECT_EQ(BonusScene::current(), nullptr);
  EXPECT_FALSE(sound().roulette_player.has_value());
  EXPECT_TRUE(ads().showing_ads.contains("charge_footer"));
  EXPECT_TRUE(ads().showing_ads.contains("interstitial")) << "the director's interstitial chance on the way out";
  EXPECT_FALSE(headless().platform().physics().isRunning());
  EXPECT_FALSE(view->isRemoved()) << "fading out";
  headless().advance(400);
  EXPECT_TRUE(view->isRemoved());
}

// A house interstitial that opens and closes over the wheel: the mediation puts the banners back
// as it closes, and the wheel takes them down again; once the wheel has closed, nothing follows.
TEST_F(BonusServerTest, a_house_ad_closing_over_the_wheel_brings_the_banners_back_for_a_moment_only) {
  ads().show("charge_footer", Json{{"x", 0}, {"y", 946}, {"width", 640}, {"height", 100}});
  openBonus();
  ASSERT_FALSE(ads().showing_ads.contains("charge_footer"));
  // What the mediation does as a house interstitial closes: every ad taken down comes back.
  ads().display("interstitial");
  ads().dispatchEvent(Event("tavikAds", Json{{"type", "tavikAds"}, {"phase", "closed"}, {"name", "interstitial"}}));
  ASSERT_TRUE(ads().showing_ads.contains("charge_footer"));
  headless().advance(BonusScene::houseAdHideMs + 20);
  EXPECT_FALSE(ads().showing_ads.contains("charge_footer")) << "taken down again under the wheel";

  ads().display("interstitial");
  ads().dispatchEvent(Event("tavikAds", Json{{"type", "tavikAds"}, {"phase", "closed"}, {"name", "interstitial"}}));
  tapWheel(wheel().closeButton);
  EXPECT_EQ(sceneflow().overlayName(), "");
  headless().advance(BonusScene::houseAdHideMs + 20);
  EXPECT_TRUE(ads().showing_ads.contains("charge_footer")) << "a wheel closed meanwhile takes nothing down";
}

}  // namespace
}  // namespace velmora::game
