/*
 * Checks how the director moves a player through the stages, shows interstitials by chance, notes
 * the first start and applies test mode. The tests set fields of the shared player record
 * directly, call the director and read the result back from the record, the ads, the alerts or the
 * saved document. The record has to be initialised and the ads ready before that, which SetUp does
 * for each test.
 */
#include "game/controller/director.h"

#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/plugin/ads.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

class DirectorTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    playerInfo().init();
    ads().ready = true;
  }
};

TEST_F(DirectorTest, next_moves_stage_and_level_and_stops_the_stage_at_16) {
  // Stage 15 goes to 16 and then stays, while the level goes 15, 16, 17 past that cap.
  playerInfoData()["storyPhase"] = 15;
  playerInfoData()["level"] = 15;
  playerInfoData()["shortStory"] = 4;
  testing::EventRecorder events(director());
  EXPECT_EQ(director().next(), 0);
  EXPECT_EQ(playerInfoData()["storyPhase"], 16);
  EXPECT_EQ(playerInfoData()["level"], 16);
  EXPECT_EQ(playerInfoData()["shortStory"], 1);
  director().next();
  EXPECT_EQ(playerInfoData()["storyPhase"], 16);
  EXPECT_EQ(playerInfoData()["level"], 17);
  EXPECT_EQ(events.names(), (std::vector<std::string>{"director-next-finish", "director-next-finish"}));
  EXPECT_EQ(json::decode(document("playerInfo.txt"))->at("level"), 17);
}

TEST_F(DirectorTest, the_level_counts_every_stage_of_every_lap_not_the_stage) {
  // A second lap: the stage starts over while the level goes on.
  playerInfoData()["lap"] = 2;
  playerInfoData()["storyPhase"] = 1;
  playerInfoData()["level"] = 17;
  director().next();
  EXPECT_EQ(playerInfoData()["storyPhase"], 2);
  EXPECT_EQ(playerInfoData()["level"], 18);
}

TEST_F(DirectorTest, getStage_is_capped) {
  playerInfoData()["storyPhase"] = 20;
  EXPECT_EQ(director().getStage(), 16);
  playerInfoData().erase("storyPhase");
  EXPECT_EQ(director().getStage(), 1);
}

TEST_F(DirectorTest, chance_interstitial_only_above_the_threshold) {
  // A divisor of 1 leaves nothing to chance, so the stage threshold alone decides: the default 1
  // refuses stage 1 and admits stage 2, and a threshold of 4 refuses stage 2 again.
  director().createAds(1);
  EXPECT_FALSE(ads().showing_ads.contains("interstitial")) << "stage 1 is not above the default threshold 1";
  playerInfoData()["storyPhase"] = 2;
  director().createAds(1);
  EXPECT_TRUE(ads().showing_ads.contains("interstitial"));
  ads().remove("interstitial");
  userInfoData()["interstitial"] = 4;
  director().createAds(1);
  EXPECT_FALSE(ads().showing_ads.contains("interstitial"));
  EXPECT_THROW(director().createAds(Json()), testing::FatalError);
}

TEST_F(DirectorTest, chance_of_a_divisor_is_a_third_for_three) {
  playerInfoData()["storyPhase"] = 2;
  int shown = 0;
  for (int i = 0; i < 3000; ++i) {
    director().createAds(3);
    if (ads().showing_ads.contains("interstitial")) ++shown;
    // Without the removal an interstitial from an earlier round would be counted again.
    ads().remove("interstitial");
  }
  // For 3000 draws the standard deviation is about 0.009, so a tolerance of 0.04 leaves room for
  // more than four of them.
  EXPECT_NEAR(shown / 3000.0, 0.33, 0.04);
}

TEST_F(DirectorTest, init_sets_the_first_start_once) {
  headless().setWallClock(1767225600);
  director().init();
  EXPECT_EQ(playerInfoData()["beganTime"], 1767225600);
  headless().setWallClock(1767229999);
  // The clock is 4399 seconds further on, yet the stored time has to stay.
  director().init();
  EXPECT_EQ(playerInfoData()["beganTime"], 1767225600);
  EXPECT_TRUE(platform().alerts().pending().empty()) << "no test-mode alert outside test mode";
}

TEST_F(DirectorTest, test_mode_shortens_every_stage) {
  // Set before init, because init is what applies the short intervals and raises the alert.
  mainConfig().isTested = true;
  playerInfoData()["storyPhase"] = 7;
  director().init();
  EXPECT_EQ(gameConfig().charge_helper_interval, 30);
  for (int stage = 1; stage <= 16; ++stage) EXPECT_EQ(gameConfig().storyRow(stage), (std::vector<int>{3, 6, 9}));
  auto alerts = platform().alerts().pending();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Debug Mode");
  EXPECT_EQ(alerts[0].message, "Stage : 7");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
}

TEST_F(DirectorTest, saveImage_needs_a_group) {
  EXPECT_THROW(director().saveImage(nullptr), testing::FatalError);
}

}  // namespace
}  // namespace velmora::game
