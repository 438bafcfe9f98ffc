// End to end: a brand-new player against a real velmora-server on the shipped data, played by the
// autoplay driver on the headless backend with virtual time — the prologue, the tutorial on the
// home and charge screens, stage 1 collected potion by potion with its short stories and new-icon
// popups, episode 1, the evolution to growth stage 2 with the level-up panel, and on until stage 3
// begins; then a relaunch on the same documents lands on the home screen with everything kept.
#include "game/controller/avatar.h"
#include "game/controller/director.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/driver/autoplay.h"
#include "game/driver/headless_host.h"
#include "game/model/avatar_model.h"
#include "game/model/story_model.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/view/tutorial_view.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace velmora::game {
namespace {

std::unique_ptr<HeadlessHost> launch(const testing::ServerProcess& server, const std::filesystem::path& dir) {
  HeadlessOptions options;
  options.boot.settings.urlBase = server.baseUrl();
  options.documents = dir / "documents";
  options.resources = VELMORA_RESOURCE_DIR;
  options.temporary = dir / "tmp";
  return std::make_unique<HeadlessHost>(options);
}

bool sawScreen(const AutoplayResult& result, const std::string& key) {
  return std::find(result.screens.begin(), result.screens.end(), key) != result.screens.end();
}

std::vector<std::string> storyIdsSent() {
  std::vector<std::string> ids;
  for (const SentRequest& sent : fnetwork().sent()) {
    if (sent.url.ends_with("user/set_story.php")) ids.push_back(sent.fields.value("story_id", ""));
  }
  return ids;
}

TEST(FirstLap, NewPlayerPlaysToStage3AndARelaunchLandsHome) {
  auto wallStart = std::chrono::steady_clock::now();
  testing::ServerProcess server;
  testing::TempDir dir;
  {
    std::unique_ptr<HeadlessHost> host = launch(server, dir.path());
    AutoplayOptions options;
    options.stages = 2;
    options.shots = dir.path() / "shots";
    options.limitMs = 30 * 60 * 1000;
    AutoplayResult result = Autoplay(*host, options).run();
    for (const std::string& screen : result.screens) std::printf("  screen %s\n", screen.c_str());
    ASSERT_TRUE(result.finished) << result.stopReason;

    EXPECT_TRUE(sawScreen(result, "Controller.screen")) << "the prologue";
    EXPECT_TRUE(sawScreen(result, "Controller.play+tutorial"));
    EXPECT_TRUE(sawScreen(result, "Controller.charge+tutorial"));
    EXPECT_TRUE(sawScreen(result, "Controller.charge+short-story"));
    EXPECT_TRUE(sawScreen(result, "Controller.charge+new-icon"));
    EXPECT_TRUE(sawScreen(result, "Controller.charge+stage-clear"));
    EXPECT_TRUE(sawScreen(result, "Controller.play+evolution"));
    EXPECT_TRUE(sawScreen(result, "Controller.play+level-up"));
    EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
    EXPECT_EQ(playerInfo().integer("storyPhase"), 3);
    EXPECT_EQ(playerInfo().integer("level"), 3);
    EXPECT_EQ(playerInfo().integer("prologue"), 1);
    EXPECT_EQ(avatar().image, "Images/avatar/3.png");
    EXPECT_EQ(storyIdsSent(), (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(std::filesystem::exists(options.shots)) << "screens were saved";
    std::printf("first lap: %zu screens, %lld ms of game time\n", result.screens.size(),
                static_cast<long long>(result.virtualMs));
  }

  std::unique_ptr<HeadlessHost> again = launch(server, dir.path());
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(again->settleNetwork(10000));
    again->advance(200);
  }
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
  EXPECT_FALSE(tutorial_view().tutorial_group);
  EXPECT_EQ(playerInfo().integer("storyPhase"), 3);
  EXPECT_EQ(playerInfo().integer("tutorial"), 3);
  EXPECT_EQ(avatar().image, "Images/avatar/3.png");
  story_model().init();
  EXPECT_EQ(story_model().data[1]["unlock"], 1);
  EXPECT_EQ(story_model().data[2]["unlock"], 1);
  EXPECT_EQ(story_model().data[3]["unlock"], 0);
  avatar_model().init();
  EXPECT_EQ(avatar_model().getUnlockNum(), 3);

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::printf("first lap end to end: %.2f s wall time\n", seconds);
}

// The whole lap: sixteen stages of collecting (short stories, new icons, the item offers when the
// potions run out), every episode and evolution, the epilogue, the lap-end picture with its clear
// reward, and the next lap's prologue with the tutorial due again; the house interstitials of the
// built-in configuration come at a pace a player accepts.
TEST(FirstLap, SixteenStagesThenTheEpilogueTheLapEndAndTheNextLapsPrologue) {
  auto wallStart = std::chrono::steady_clock::now();
  testing::ServerProcess server;
  testing::TempDir dir;
  std::unique_ptr<HeadlessHost> host = launch(server, dir.path());
  // House interstitials over the lap, and the stage each came at.
  std::vector<std::int64_t> interstitialStages;
  Listener interstitials = makeListener([&](const Event& event) {
    if (event["type"] == "tavikAds" && event["phase"] == "showed" && event["name"] == "interstitial") {
      interstitialStages.push_back(playerInfo().integer("storyPhase", 1));
    }
  });
  ads().addEventListener(interstitials);
  AutoplayOptions options;
  options.stages = 16;
  options.limitMs = 6 * 60 * 60 * 1000;
  AutoplayResult result = Autoplay(*host, options).run();
  ads().removeEventListener(interstitials);
  ASSERT_TRUE(result.finished) << result.stopReason << " after " << result.stagesCleared << " stages";
  EXPECT_EQ(result.stagesCleared, 16);

  auto count = [&](const std::string& key) { return std::count(result.screens.begin(), result.screens.end(), key); };
  // A dialog over the clear (the waiting offer, an item offer) comes back to the same clear: count
  // the clears entered.
  long clears = 0;
  for (std::size_t i = 0; i < result.screens.size(); ++i) {
    bool clear = result.screens[i].starts_with("Controller.charge+stage-clear");
    bool before = i > 0 && result.screens[i - 1].starts_with("Controller.charge+stage-clear");
    if (clear && !before) ++clears;
  }
  EXPECT_EQ(clears, 16);
  EXPECT_EQ(count("Controller.play+level-up"), 15) << "every stage but the last evolves the character";
  EXPECT_EQ(count("Controller.screen+lap-end"), 1);
  EXPECT_TRUE(sawScreen(result, "Controller.screen+alert:☆通关奖励☆"));
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
  EXPECT_TRUE(tutorial_view().tutorial_group) << "the next lap's tutorial";

  EXPECT_EQ(playerInfo().integer("lap"), 2);
  EXPECT_EQ(playerInfo().integer("level"), 17);
  EXPECT_EQ(playerInfo().integer("storyPhase"), 1);
  EXPECT_EQ(playerInfo().integer("prologue"), 1);
  EXPECT_EQ(playerInfo().integer("epilogue"), 0);
  EXPECT_EQ(playerInfo().integer("tutorial"), 0);
  EXPECT_EQ(playerInfo().integer("iab_exp"), 2) << "the first lap's clear reward";
  EXPECT_EQ(strength().limit, 30);

  std::vector<std::string> ids = storyIdsSent();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "2");
  EXPECT_EQ(ids.back(), "17") << "the epilogue's record";
  story_model().init();
  for (int record = 1; record <= 17; ++record) {
    EXPECT_EQ(story_model().data[static_cast<std::size_t>(record - 1)]["unlock"], 1) << "record " << record;
  }
  avatar_model().init();
  EXPECT_EQ(avatar_model().getUnlockNum(), 16);

  // Interstitials at a pace players accept: none before stage 2, at most one per five scene changes.
  long sceneChanges = 0;
  for (const AnalyticsEvent& event : analytics().events()) {
    for (const char* scene : {"Controller.start", "Controller.screen", "Controller.play", "Controller.charge", "Controller.album"}) {
      if (event.name == scene) ++sceneChanges;
    }
  }
  std::printf("interstitials: %zu over %ld scene changes\n", interstitialStages.size(), sceneChanges);
  EXPECT_LE(static_cast<long>(interstitialStages.size()) * 5, sceneChanges);
  for (std::int64_t stage : interstitialStages) EXPECT_GE(stage, 2) << "no interstitial before stage 2";

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  std::printf("whole lap: %zu screens, %.1f min of game time, %.2f s wall time\n", result.screens.size(),
              static_cast<double>(result.virtualMs) / 60000.0, seconds);
}

}  // namespace
}  // namespace velmora::game
