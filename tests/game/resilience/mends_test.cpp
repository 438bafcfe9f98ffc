// Mends found by review: the session's defaults for the ad thresholds are the ones every screen
// uses, the photo share's delayed post is cancelled when the home scene is left, and the item
// service's counts follow the game's text-to-number rule.
#include "game/controller/header.h"
#include "game/controller/play.h"
#include "game/controller/playerInfo.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// The home scene is the real one, while the album is an empty scene that only gives the tests
// somewhere to go when they leave home.
class HomeMendsTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    playerInfo().init();
    ads().ready = true;
    sceneflow().registerScene<HomeScene>("Controller.play");
    sceneflow().registerScene("Controller.album", [] { return std::make_unique<SceneController>(); });
  }
  void home() {
    sceneflow().gotoScene("Controller.play");
    headless().advance(50);
  }
};

// Works through the threshold as a strict limit: with the default of 1, stage 1 shows no play_icon
// ad and stage 2 does. The album visit between the two makes the second home() a fresh entry.
TEST_F(HomeMendsTest, without_server_thresholds_the_session_defaults_hold) {
  EXPECT_EQ(user_model().number("ads_stage"), 1);
  EXPECT_EQ(user_model().number("page_interval"), 3);
  userInfoData()["ads_stage"] = "2";
  EXPECT_EQ(user_model().number("ads_stage"), 2) << "the game's text-to-number rule";
  // The text "2" has to go before the scene checks: left in place, stage 2 would not be above it
  // and the last expectation would fail.
  userInfoData().erase("ads_stage");

  playerInfoData()["storyPhase"] = 1;
  home();
  EXPECT_FALSE(ads().showing_ads.contains("play_icon")) << "stage 1 is not above the default threshold 1";
  sceneflow().gotoScene("Controller.album");
  headless().advance(50);
  playerInfoData()["storyPhase"] = 2;
  home();
  EXPECT_TRUE(ads().showing_ads.contains("play_icon"));
}

// The album is entered straight after the answer, with no time advanced in between, so the delayed
// post is still waiting when home is left.
TEST_F(HomeMendsTest, the_photo_share_post_is_cancelled_when_the_scene_is_left) {
  home();
  header().dispatchEvent(Event("header-tapEventListener", Json{{"value", "photo"}}));
  headless().advance(150);
  auto asked = platform().alerts().pending();
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0].message, "要通过SNS分享现在的前女友吗？");
  platform().alerts().answer(asked[0].handle, 1);
  sceneflow().gotoScene("Controller.album");
  // Gives a post that outlived the scene a full second to show itself; without this wait the two
  // checks below would pass whether or not it was cancelled.
  headless().advance(1000);
  for (const AnalyticsEvent& event : analytics().events()) EXPECT_NE(event.name, "share");
  EXPECT_TRUE(platform().alerts().pending().empty()) << "no share sheet over the next screen";
}

class ShopCountTest : public testing::GameTest {};

// The stored count starts at 3 and the server answers the string "5", so the final 5 can only come
// from the answer. The comparison is with a number, so a count kept as text would not match.
TEST_F(ShopCountTest, a_count_sent_as_text_is_a_count) {
  testing::ScriptedServer server([](const testing::ScriptedServer::Received&, int) {
    return testing::ScriptedServer::Answer{200, R"({"result":"success","my_item":"5"})"};
  });
  mainConfig().urlBase = server.url();
  userInfoData() = Json{{"id", "1"}, {"token", "t"}, {"item", 3}};
  shop_model().share("stage-3");
  settle();
  EXPECT_EQ(userInfoData()["item"], 5);
}

}  // namespace
}  // namespace velmora::game
