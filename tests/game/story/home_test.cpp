// The character and the home screen: her picture and bobbing, comments only on 10-second steps,
// the evolution's timing, the evolution after an episode with the level-up panel and its one claim
// per evolution, and the tutorial's first step.
#include "game/controller/avatar.h"
#include "game/controller/play.h"
#include "game/controller/playerInfo.h"
#include "game/model/avatar_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/random.h"
#include "game/module/sceneflow.h"
#include "game/plugin/share.h"
#include "game/view/play_view.h"
#include "game/view/tutorial_view.h"
#include "story_fixture.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::game {
namespace {

using testing::StoryTest;

// Exercises the character, the home screen and the growth model in virtual time. Each test writes
// the player's record directly, starts an animation or a scene change, then advances the clock to
// just before and just after a moment and reads alpha, position, groups or pending alerts. Event
// recorders catch what the controllers announce, and a scripted server stands in where a claim
// goes over the network. The record has to be set before the scene is entered or the evolution
// started, since the picture and the tutorial follow from it.
TEST_F(StoryTest, CharacterAppearsAfter300msAndBobs) {
  testing::EventRecorder heard(avatar());
  engine::GroupPtr her = avatar().create(5);
  ASSERT_TRUE(avatar().avatar);
  EXPECT_EQ(avatar().image, "Images/avatar/5.png");
  EXPECT_EQ(heard.events().at(0).name, "avatar-create");
  EXPECT_EQ(heard.events().at(0)["level"], 5);
  EXPECT_EQ(avatar().avatar->alpha, 0);
  // 290 ms and then 20 more bracket the 300 ms delay: still hidden at 290, fully visible at 310.
  advance(290);
  EXPECT_EQ(avatar().avatar->alpha, 0);
  double y = avatar().avatar->y;
  advance(20);
  EXPECT_EQ(avatar().avatar->alpha, 1);
  advance(1000);
  // One bob takes two seconds: 5 down in the first, since y grows downwards, and back up in the
  // next.
  EXPECT_NEAR(avatar().avatar->y, y + 5, 0.01);
  advance(1000);
  EXPECT_NEAR(avatar().avatar->y, y, 0.01);
}

// Polls every 100 ms of two virtual minutes and takes a changed group pointer for a new bubble, so
// one that stays up over several polls counts once.
TEST_F(StoryTest, CommentsAppearOnlyOnTenSecondStepsAndAtOnceOnATap) {
  gameConfig().avatar_comment = {"一", "二"};
  // A fixed seed makes the random choices the same on every run, so the count below is repeatable.
  random::seed(3);
  avatar().create(2);
  engine::GroupPtr last;
  int shown = 0;
  avatar().comment();
  for (int ms = 0; ms <= 120000; ms += 100) {
    if (avatar().commentGroup && avatar().commentGroup != last) {
      // Holding the old group keeps its address in use, so a new bubble can't be mistaken for it.
      last = avatar().commentGroup;
      ++shown;
      EXPECT_EQ(ms % 10000, 0) << "a bubble at " << ms << " ms";
    }
    advance(100);
  }
  // The loop passes 13 ten-second steps, 0 to 120000 ms. Not every step has to bring a comment, so
  // only two are required.
  EXPECT_GE(shown, 2);

  // The loop's last advance left the clock at 120100 ms; this makes it 124100, well between two
  // steps.
  advance(4000);  // between steps a tap still shows one at once
  engine::GroupPtr before = avatar().commentGroup;
  headless().tap(avatar().avatar);
  EXPECT_TRUE(avatar().commentGroup);
  EXPECT_NE(avatar().commentGroup, before);

  avatar().stopComment();
  EXPECT_EQ(avatar().status, "dead");
  EXPECT_FALSE(avatar().commentGroup);
}

TEST_F(StoryTest, EvolutionHopsBlinksFadesWhiteThenFinishes) {
  playerInfoData()["storyPhase"] = 3;
  avatar().create();
  // Attached after create(), so the creation event isn't recorded and the first event heard is the
  // evolution's finish.
  testing::EventRecorder heard(avatar());
  avatar().evolutionAvatar();
  ASSERT_TRUE(avatar().evolutionGroup);
  engine::DisplayObjectPtr previous = headless().findByName("avatar-evolution-picture");
  ASSERT_NE(previous, nullptr);
  // The evolution starts from the stage before the current one: storyPhase 3 shows picture 2.
  EXPECT_EQ(std::static_pointer_cast<engine::Image>(previous)->path, "Images/avatar/2.png");
  double y = previous->y;

  engine::DisplayObjectPtr white = headless().findByName("avatar-evolution-white");
  ASSERT_NE(white, nullptr);
  // Sampled every frame: the hops in the first 400 ms, the pause, six blinks ending by 6400 ms
  // (500 ms steps, then 300 ms steps), then the white and the finish at 7200 ms.
  double highest = y;
  // Hops and blinks are counted with two thresholds each. A hop has to rise more than 9 and then
  // come back within 0.5 of the start; a blink has to fall below 0.05 alpha, and the next one
  // counts only after alpha has passed 0.95. Frames in between therefore never count twice.
  int hopsDown = 0;
  bool wasUp = false;
  int blinks = 0;
  bool wasHidden = false;
  double finishedAt = -1;
  double whiteHalfAt = -1;
  // 450 frames are 7500 ms, a little past the expected 7200. If the finish never comes, finishedAt
  // stays -1 and the check after the loop fails instead of the test hanging.
  for (int frame = 1; frame <= 450 && finishedAt < 0; ++frame) {
    headless().advanceFrames(1);
    double t = frame * 1000.0 / 60;
    if (t <= 600) {
      highest = std::min(highest, previous->y);
      if (previous->y < y - 9) wasUp = true;
      if (wasUp && previous->y > y - 0.5) {
        ++hopsDown;
        wasUp = false;
      }
    }
    if (previous->alpha < 0.05 && !wasHidden) {
      ++blinks;
      wasHidden = true;
      EXPECT_GT(t, 1400) << "no blink before the pause ends";
    }
    if (previous->alpha > 0.95) wasHidden = false;
    if (t > 1400 && t < 6400) {
      EXPECT_EQ(white->alpha, 0);
    }
    if (whiteHalfAt < 0 && white->alpha >= 0.5) whiteHalfAt = t;
    if (!heard.events().empty()) finishedAt = t;
  }
  EXPECT_NEAR(highest, y - 10, 0.01);
  EXPECT_EQ(hopsDown, 2);
  EXPECT_EQ(blinks, 6);
  // Half white is expected midway between the last blink at 6400 ms and the finish at 7200. A
  // frame lasts about 16.7 ms, so the tolerances allow for sampling: roughly two frames here, one
  // for the finish.
  EXPECT_NEAR(whiteHalfAt, 6800, 40);
  EXPECT_NEAR(finishedAt, 7200, 20);
  ASSERT_EQ(heard.names(), std::vector<std::string>{"avatar-evolutionAvatar-finish"});
  EXPECT_EQ(heard.events()[0]["evolution"], true);
  EXPECT_FALSE(avatar().evolutionGroup);

  playerInfoData()["storyPhase"] = 1;
  avatar().evolutionAvatar();
  // The finish event comes at once, with no time advanced, so a listener waiting for it is not
  // left hanging at stage 1.
  ASSERT_EQ(heard.events().size(), 2u);
  EXPECT_FALSE(heard.events()[1].fields.contains("evolution")) << "stage 1 has nothing to evolve from";
}

TEST_F(StoryTest, HomeEvolutionShowsTheLevelUpPanelAndAllowsOneClaimPerEvolution) {
  testing::ScriptedServer server([](const auto&, int) {
    return testing::ScriptedServer::Answer{200, R"({"result":"success","my_item":3})"};
  });
  mainConfig().urlBase = server.url();
  mainConfig().isDeveloped = false;
  userInfoData()["id"] = 9;
  userInfoData()["token"] = "t";
  playerInfoData()["storyPhase"] = 5;
  playerInfoData()["level"] = 7;
  playerInfoData()["tutorial"] = 3;
  sceneflow().gotoScene(HomeScene::name, SceneFlowOptions{Json{{"evolution", true}}, 0});
  advance(7600);
  ASSERT_TRUE(play_view().levelUpGroup) << "panel after the evolution";
  EXPECT_EQ(avatar().image, "Images/avatar/5.png");

  headless().tap(headless().findByValue("level_twitter"));
  advance(600);
  ASSERT_EQ(share().requested().size(), 1u);
  const ShareOptions& growth = share().requested()[0].second;
  EXPECT_EQ(share().requested()[0].first, "twitter");
  EXPECT_EQ(growth.type, "growth");
  EXPECT_EQ(growth.name, "阶段5");
  ASSERT_EQ(platform().alerts().pending().size(), 1u) << "the share sheet";
  platform().alerts().answer(platform().alerts().pending()[0].handle, 1);  // posted
  growth.listener(Event{"popup"});  // the second claim of this evolution sends nothing
  settle();
  advance(20);
  // Analytics batches reach the same server; only the claims count here.
  std::vector<std::string> claims;
  for (const auto& got : server.received()) {
    if (got.path != "/analytics/log.php" && got.path != "/analytics/batch.php") claims.push_back(got.path);
  }
  ASSERT_EQ(claims, std::vector<std::string>{"/incentive/share.php"});
  std::string key = fnetwork().sent().back().fields.value("type", "");
  EXPECT_EQ(key.rfind("success-7-", 0), 0u) << key;
  EXPECT_EQ(key.size(), std::string("success-7-").size() + 12 + 1 + std::to_string(std::stoi(key.substr(23))).size());
  ASSERT_FALSE(platform().alerts().pending().empty());
  EXPECT_EQ(platform().alerts().pending()[0].message, "获得回复蓄力的回复饮料了！");
  platform().alerts().answer(platform().alerts().pending()[0].handle, 1);

  headless().tap(headless().findByValue("change"));
  EXPECT_FALSE(play_view().levelUpGroup);
  advance(600);
  ASSERT_EQ(platform().alerts().pending().size(), 1u);
  EXPECT_EQ(platform().alerts().pending()[0].title, "☆只属现在的特别机会☆");

  // Back home from the footer later: no second evolution.
  sceneflow().gotoScene("Controller.charge");
  sceneflow().gotoScene(HomeScene::name);
  advance(8000);
  EXPECT_FALSE(play_view().levelUpGroup);
}

TEST_F(StoryTest, TutorialStepOneOnlyAnswersTheFooterStrip) {
  playerInfoData()["tutorial"] = 0;
  sceneflow().gotoScene(HomeScene::name);
  // 490 and 510 ms bracket the half second before the tutorial appears.
  advance(490);
  EXPECT_FALSE(tutorial_view().tutorial_group);
  advance(20);
  ASSERT_TRUE(tutorial_view().tutorial_group);

  const double H = mainConfig()._H;
  // The last height probes just above the footer: with H at 1136 it is 1045, still ignored, while
  // the tap at 1091 further down is answered.
  for (double y : {100.0, 400.0, H - 91}) {
    headless().tap(320, y);
    EXPECT_EQ(sceneName(), "Controller.play") << "tap at y " << y;
    EXPECT_EQ(record("tutorial"), 0);
  }
  headless().tap(80, H - 45);  // the home button's quarter of the footer: the strip is one area
  EXPECT_EQ(record("tutorial"), 1);
  EXPECT_EQ(sceneName(), "Controller.charge");
  EXPECT_FALSE(tutorial_view().tutorial_group);
}

// The day's share offer: never over the first tutorial nor over an evolution, then once on the
// first home screen of the day.
TEST_F(StoryTest, DailyShareOfferWaitsForTheEndOfTheTutorialAndComesOnceADay) {
  mainConfig().isDeveloped = false;
  userInfoData()["is_incentive"] = 1;
  auto offers = [&] {
    const std::vector<engine::AlertInfo> pending = platform().alerts().pending();
    return std::count_if(pending.begin(), pending.end(),
                         [](const engine::AlertInfo& a) { return a.title == "☆1天1次的特别机会☆"; });
  };
  playerInfoData()["tutorial"] = 0;
  sceneflow().gotoScene(HomeScene::name);
  advance(600);
  EXPECT_TRUE(tutorial_view().tutorial_group);
  EXPECT_EQ(offers(), 0) << "not over tutorial step 1";

  playerInfoData()["tutorial"] = 3;
  playerInfoData()["storyPhase"] = 2;
  sceneflow().gotoScene("Controller.charge");
  sceneflow().gotoScene(HomeScene::name, SceneFlowOptions{Json{{"evolution", true}}, 0});
  advance(7600);
  ASSERT_TRUE(play_view().levelUpGroup);
  EXPECT_EQ(offers(), 0) << "not over her evolution nor the level-up panel";
  EXPECT_EQ(record("login_time"), 0);
  headless().tap(headless().findByValue("change"));
  advance(600);
  std::vector<engine::AlertInfo> queued = platform().alerts().pending();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].title, "☆只属现在的特别机会☆") << "the stage-clear offer first, alone";
  platform().alerts().answer(queued[0].handle, 2);
  EXPECT_EQ(offers(), 1) << "then the day's, once the stage-clear offer is over";
  EXPECT_GT(record("login_time"), 20000000);
  platform().alerts().answer(platform().alerts().pending().at(0).handle, 2);
  sceneflow().gotoScene("Controller.charge");
  sceneflow().gotoScene(HomeScene::name);
  EXPECT_EQ(offers(), 0) << "once a day";
}

// Stage 1 counts as unlocked from the start: updating 2, 3 and 4 gives 4. The unknown id 99 is
// ignored without an error, whereas asking for a null id is fatal.
TEST_F(StoryTest, AvatarModelCountsUnlockedGrowthStages) {
  AvatarModel& growth = avatar_model();
  growth.init();
  EXPECT_TRUE(hasDocument("avatar_data.txt"));
  for (int id : {2, 3, 4}) growth.update(id);
  growth.update(99);
  testing::EventRecorder heard(growth);
  EXPECT_EQ(growth.getUnlockNum(), 4);
  EXPECT_EQ(heard.events().at(0)["count"], 4);
  EXPECT_EQ(growth.get(2)["name"], "阶段2");
  EXPECT_THROW(growth.get(nullptr), testing::FatalError);
}

}  // namespace
}  // namespace velmora::game
