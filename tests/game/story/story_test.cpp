// The story list, the line selector and the story scene with its view: which lines an episode
// plays, the reveal-then-advance taps, the overlay fade, where an episode ends, the epilogue of
// each lap and the lap finish with its clear reward and the prologue replayed.
#include "game/controller/play.h"
#include "game/controller/screen.h"
#include "game/controller/playerInfo.h"
#include "game/controller/avatar.h"
#include "game/model/screen_model.h"
#include "game/model/story_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/view/screen_view.h"
#include "story_fixture.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <set>

namespace velmora::game {
namespace {

using testing::FatalError;
using testing::StoryTest;

// One character below full alpha makes the whole line count as unrevealed. A sentence without
// characters counts as revealed.
bool revealed(const Sentence& sentence) {
  for (const auto& c : sentence.characters) {
    if (c->alpha < 1) return false;
  }
  return true;
}

TEST_F(StoryTest, StoryListIsWrittenAtFirstLaunchAndUnlocksAreReported) {
  // Answers success to whatever is requested, so the checks below depend on what the game sends
  // and not on a real server.
  testing::ScriptedServer server([](const auto&, int) { return testing::ScriptedServer::Answer{200, R"({"result":"success"})"}; });
  mainConfig().urlBase = server.url();
  StoryModel& stories = story_model();
  stories.init();
  EXPECT_EQ(stories.dataNum, 19);
  ASSERT_TRUE(hasDocument("story_data.txt"));

  // The argument is a position counted from 1: 5 changes data[4], whose ss_id is 100 + 4 = 104.
  stories.update(5);
  EXPECT_EQ(stories.data[4]["unlock"], 1);
  // This searches the raw text, so it also pins the key order and the compact form of the written
  // file.
  EXPECT_NE(document("story_data.txt").find("\"unlock\":1,\"ss_id\":104"), std::string::npos);
  settle();
  EXPECT_TRUE(server.received().empty()) << "no session id: nothing is reported";

  // With an id and a token in the user data, the next unlock is reported to the server.
  userInfoData()["id"] = 7;
  userInfoData()["token"] = "secret";
  // A number given as text works too: "6" unlocks data[5].
  stories.update("6");
  EXPECT_EQ(stories.data[5]["unlock"], 1);
  settle();
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].path, "/user/set_story.php");
  ASSERT_EQ(fnetwork().sent().size(), 1u);
  EXPECT_EQ(fnetwork().sent()[0].fields, (Json{{"token", "secret"}, {"uid", "7"}, {"story_id", "6"}}));

  stories.update(40);  // no record there: nothing changes, nothing is sent
  settle();
  EXPECT_EQ(server.received().size(), 1u);
  // Record 0 is unlocked in the fixture's list, and episodes 5 and 6 were unlocked above, which
  // makes 3.
  EXPECT_EQ(stories.getCheckNum(), 3);
  // The fixture's fatal handler throws, which is why a fatal error can be asserted here instead of
  // ending the process.
  EXPECT_THROW(stories.update(nullptr), FatalError);
}

TEST_F(StoryTest, EpilogueFollowsTheLap) {
  // The episode is 15 plus the lap, with the lap capped at 3, so lap 4 repeats episode 18.
  const std::pair<int, int> laps[] = {{1, 16}, {2, 17}, {3, 18}, {4, 18}};
  for (auto [lap, episode] : laps) {
    playerInfoData()["lap"] = lap;
    EXPECT_EQ(story_model().get_epilogue(), episode) << "lap " << lap;
  }
}

TEST_F(StoryTest, SelectorTakesTheRowsOfOneStageAndSetInFileOrder) {
  // Stage and set match whether they are written as numbers or as text, so the row with "3" and
  // "103" belongs to the selection. The row of set 1 and the row of stage 4 are left out, and the
  // row whose text is null is kept with the text "Sample".
  lines(Json::array({{3, 103, "甲", 2, 7, 3}, {3, 1, "别的", 1, 1, 1}, {"3", "103", "乙", nullptr, "", 4},
                     {4, 103, "别的", 1, 1, 1}, {3, 103, nullptr, 1, 1, 1}}));
  ScreenModel& selector = screen_model();
  testing::EventRecorder heard(selector);
  selector.set(3, "103");
  ASSERT_EQ(selector.story, (std::vector<std::string>{"甲", "乙", "Sample"}));
  // The comparison is exact: an image made by `set` has no person2 key, while the one made by
  // `setSS` below does.
  EXPECT_EQ(selector.image[0], (Json{{"bg", 2}, {"person1", 7}, {"popup", 3}}));
  EXPECT_EQ(selector.image[1]["bg"], nullptr);
  EXPECT_EQ(selector.storyNum, 3u);
  selector.setSS(3, 1);
  EXPECT_EQ(selector.short_story, (std::vector<std::string>{"别的"}));
  EXPECT_TRUE(selector.image[0].contains("person2"));
  // One finish event per selection, in call order, and each of the two calls has its own event
  // name.
  EXPECT_EQ(heard.names(), (std::vector<std::string>{"screen_model-set-finish", "screen_model-setSS-finish"}));

  // The message is compared as well as the type, so the exception is caught by hand. FAIL is
  // reached when nothing was thrown.
  try {
    selector.set(nullptr, 1);
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Fatal error : not found id");
  }
  try {
    selector.setSS(1, nullptr);
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Fatal error : not found ss_id");
  }
}

TEST_F(StoryTest, PrologueRevealsOnTapThenAdvancesAndEndsAtHomeWithTheTutorialDue) {
  // Starts at a value other than 0, so that the 0 expected at the end proves the prologue reset
  // it.
  playerInfoData()["tutorial"] = 3;
  // No id is passed and the prologue has not been played in this record, so the scene picks
  // episode 0 by itself.
  sceneflow().gotoScene(StoryScene::name, SceneFlowOptions{Json::object(), 0});
  ScreenView& view = screen_view();
  ASSERT_EQ(screen_model().id, 0);
  ASSERT_TRUE(view.text);
  // The count is one ahead of the line on screen: 2 while the first line shows, 3 while the second
  // does.
  EXPECT_EQ(view.count, 2);
  EXPECT_NE(headless().findByImage("Images/charge/bg/1.jpg"), nullptr) << "bg 1 is drawn";
  EXPECT_EQ(headless().findByImage("Images/story/person/1.png"), nullptr) << "person '' is not drawn";

  advance(50);
  EXPECT_FALSE(revealed(*view.text));
  // The control's value tells what a tap will do: "popup" while the line is being typed, "next"
  // once it is out.
  EXPECT_NE(headless().findByValue("popup"), nullptr);
  engine::DisplayObjectPtr mark = headless().findByName("story-talk");
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->isVisible) << "no talk mark while the line is typed";
  headless().tap(320, 300);  // reveals the whole line, stays on it
  EXPECT_TRUE(revealed(*view.text));
  EXPECT_EQ(view.count, 2);
  EXPECT_NE(headless().findByValue("next"), nullptr);
  EXPECT_TRUE(mark->isVisible) << "the typed-out line shows that a tap goes on";
  // Samples the height at 0, 300, 600 and 900 ms. Exactly two different values mean the mark moves
  // between two positions and does not drift.
  std::set<double> heights;
  for (int step = 0; step < 4; ++step) {
    heights.insert(mark->y);
    advance(300);
    EXPECT_TRUE(mark->isVisible);
  }
  EXPECT_EQ(heights.size(), 2u) << "the mark hops";

  headless().tap(320, 300);  // line 2
  EXPECT_EQ(view.count, 3);
  EXPECT_FALSE(revealed(*view.text));
  EXPECT_FALSE(mark->isVisible);
  advance(1000);  // revealed by itself: the next tap moves on
  EXPECT_NE(headless().findByValue("next"), nullptr);
  headless().tap(320, 300);
  EXPECT_EQ(sceneName(), "Controller.play");
  EXPECT_EQ(record("tutorial"), 0);
  EXPECT_EQ(record("prologue"), 1);
}

TEST_F(StoryTest, OverlayFadesInOnlyWhenItChanges) {
  // The last column is the overlay: 3, then 4, then 4 again, giving one change and one repeat.
  lines(Json::array({{3, 103, "一", 1, "", 3}, {3, 103, "二", 1, "", 4}, {3, 103, "三", 1, "", 4}}));
  playerInfoData()["prologue"] = 1;
  sceneflow().gotoScene(StoryScene::name, SceneFlowOptions{Json{{"id", 3}, {"first", true}, {"epilogue", false}}, 0});
  // The first tap reveals the line and the second moves on, so each step to a new line in this
  // test is a pair of taps.
  headless().tap(320, 300);
  headless().tap(320, 300);  // overlay 3 -> 4
  engine::DisplayObjectPtr four = headless().findByImage("Images/story/popup/4.png");
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->alpha, 0);
  // At 150 ms the fade is part of the way. The next 200 ms bring it to 350 ms, by which time it
  // has to be complete.
  advance(150);
  EXPECT_GT(four->alpha, 0);
  EXPECT_LT(four->alpha, 1);
  advance(200);
  EXPECT_EQ(four->alpha, 1);

  headless().tap(320, 300);
  headless().tap(320, 300);  // overlay 4 -> 4: shown at once
  engine::DisplayObjectPtr again = headless().findByImage("Images/story/popup/4.png");
  ASSERT_NE(again, nullptr);
  // The repeated overlay is a new object, not the old one kept. `four` still holds the old object,
  // so its address cannot be reused and the comparison is reliable.
  EXPECT_NE(again, four);
  EXPECT_EQ(again->alpha, 1);
}

TEST_F(StoryTest, EpisodeEndLeadsWhereItCameFrom) {
  lines(Json::array({{2, 102, "一", 1, "", ""}}));
  // Marks the prologue as played, so the id passed to the scene decides the episode.
  playerInfoData()["prologue"] = 1;
  playerInfoData()["storyPhase"] = 3;
  playerInfoData()["tutorial"] = 3;

  // From the album: back to its story tab.
  sceneflow().gotoScene(StoryScene::name, SceneFlowOptions{Json{{"id", 2}, {"title", "x"}, {"epilogue", false}}, 0});
  EXPECT_EQ(screen_model().id, 2);
  tapThroughEpisode();
  EXPECT_EQ(sceneName(), "Controller.album");

  // From a full meter: home, where the evolution starts 300 ms after the character appears.
  sceneflow().gotoScene(StoryScene::name, SceneFlowOptions{Json{{"id", 2}, {"first", true}, {"epilogue", false}}, 0});
  tapThroughEpisode();
  ASSERT_EQ(sceneName(), "Controller.play");
  // The two checks sit on either side of the 300 ms delay, at 250 ms and at 350 ms.
  advance(250);
  EXPECT_FALSE(avatar().evolutionGroup);
  advance(100);
  EXPECT_TRUE(avatar().evolutionGroup);
}

struct LapCase {
  int lap;
  // iabExp and iabRare are the booster values in the record before the lap ends. They decide
  // whether the reward is new.
  int iabExp;
  int iabRare;
  // Number of the picture expected on the end card, under Images/story/end.
  int picture;
  // Record field read after the lap has ended, with boosterAfter as the value it must then hold.
  const char* boosterField;
  int boosterAfter;
  // Whether a reward alert is expected. None is due when the booster was already owned or when the
  // lap brings none.
  bool alert;
};

class LapFinish : public StoryTest, public ::testing::WithParamInterface<LapCase> {};

TEST_P(LapFinish, EpilogueLapEndPictureRewardAndPrologueAgain) {
  const LapCase& c = GetParam();
  // Same cap as in the epilogue test: lap 1 gives 16, lap 2 gives 17, and lap 4 gives 18.
  int e = std::min(c.lap, 3) + 15;
  // The epilogue row needs set 100 + e to match the ss_id in the fixture's story list. The stage 0
  // row is there for the prologue that follows the lap end.
  lines(Json::array({{e, 100 + e, "尾声", 1, "", ""}, {0, 1, "序", 1, "", ""}}));
  Json& data = playerInfoData();
  data["lap"] = c.lap;
  data["prologue"] = 1;
  data["epilogue"] = 1;
  data["storyPhase"] = 16;
  data["iab_exp"] = c.iabExp;
  data["iab_rare"] = c.iabRare;
  data["tutorial"] = 3;
  sceneflow().gotoScene(StoryScene::name, SceneFlowOptions{Json::object(), 0});
  EXPECT_EQ(screen_model().id, e);
  // The list counts from 0, so index e is record e + 1: lap 1 checks data[16].
  EXPECT_EQ(story_model().data[static_cast<std::size_t>(e)]["unlock"], 1) << "record e + 1 unlocked before it plays";

  tapThroughEpisode();
  // Tapping stopped because the end card opened, and the lap is not finished until that card is
  // tapped.
  ASSERT_TRUE(screen_view().popupGroup);
  ASSERT_NE(headless().findByName("story-text-box"), nullptr);
  EXPECT_FALSE(headless().findByName("story-text-box")->isVisible) << "no text box round the card";
  engine::DisplayObjectPtr ended = headless().findByValue("ended");
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(std::static_pointer_cast<engine::Image>(ended)->path, "Images/story/end/" + std::to_string(c.picture) + ".jpg");

  headless().tap(ended);
  EXPECT_EQ(record("lap"), c.lap + 1);
  EXPECT_EQ(record(c.boosterField), c.boosterAfter);
  // For laps 2 and 4 the check above looked at index 17 or 18. Index 16 is locked in the written
  // list, so the run itself must have unlocked it.
  EXPECT_EQ(story_model().data[16]["unlock"], 1);
  std::vector<engine::AlertInfo> shown = platform().alerts().pending();
  if (c.alert) {
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "☆通关奖励☆");
    EXPECT_EQ(shown[0].message, c.lap == 1 ? "取得了经验值之书。\n\n经验值长期2倍。" : "取得了稀有香水。\n\n稀有图标出现率3倍。");
  } else {
    EXPECT_TRUE(shown.empty());
  }
  EXPECT_EQ(record("storyPhase"), 1);
  EXPECT_EQ(record("epilogue"), 0);
  // The counters are already reset when the prologue starts. Its own end then leads home and sets
  // the tutorial back from 3 to 0.
  EXPECT_EQ(screen_model().id, 0) << "the prologue plays again";
  tapThroughEpisode();
  EXPECT_EQ(sceneName(), "Controller.play");
  EXPECT_EQ(record("tutorial"), 0);
}

// Lap 1 raises iab_exp from 1 to 2 with an alert, and stays silent when it is 2 already. Lap 2
// raises iab_rare from 1 to 3. Lap 4 shows picture 3 again and leaves iab_rare at 1 without an
// alert.
INSTANTIATE_TEST_SUITE_P(Laps, LapFinish,
                         ::testing::Values(LapCase{1, 1, 1, 1, "iab_exp", 2, true}, LapCase{1, 2, 1, 1, "iab_exp", 2, false},
                                           LapCase{2, 2, 1, 2, "iab_rare", 3, true}, LapCase{4, 2, 1, 3, "iab_rare", 1, false}));

TEST_F(StoryTest, ShortStoryPopupShowsTheFirstLineAndFallsBackToPicture20) {
  // The first row names no person, which is what calls for picture 20. The later rows name person
  // 7 and must not influence the popup.
  lines(Json::array({{1, 1, "第一句", 1, nullptr, ""}, {1, 1, "第二句", 1, 7, ""}, {1, 1, "第三句", 1, 7, ""}}));
  ScreenView& view = screen_view();
  testing::EventRecorder heard(view);
  // The test does not open the popup itself: selecting a short story is enough to make the view
  // show it.
  screen_model().setSS(1, 1);
  ASSERT_TRUE(view.storyPopopGroup);
  engine::DisplayObjectPtr speaker = headless().findByImage("Images/story/person/20.png");
  ASSERT_NE(speaker, nullptr);
  // 300 high in a panel 200 high: shown smaller, inside the panel, its right edge on the screen's.
  engine::Bounds face = speaker->contentBounds(), panel = headless().findByImage("Images/story/charge.png")->contentBounds();
  EXPECT_GE(face.yMin, panel.yMin);
  EXPECT_LE(face.yMax, panel.yMax);
  EXPECT_DOUBLE_EQ(face.xMax, mainConfig()._W);
  EXPECT_DOUBLE_EQ((face.yMin + face.yMax) / 2, 250);
  ASSERT_TRUE(view.detail);
  // Characters are counted, not bytes: the line has three characters, although each takes three
  // bytes in UTF-8.
  EXPECT_EQ(view.detail->characters.size(), 3u);
  advance(100);
  // At 100 ms the line is incomplete, so the tap is reported with the value "popup". By 400 ms the
  // finish event has come and the control reads "close".
  headless().tap(320, 250);
  EXPECT_EQ(heard.events().back()["value"], "popup") << "still typing";
  advance(300);
  EXPECT_EQ(heard.names().back(), "screen_view-showStoryPopup-finish");
  EXPECT_NE(headless().findByValue("close"), nullptr);
  view.hideStoryPopup();
  EXPECT_FALSE(view.storyPopopGroup);
  EXPECT_EQ(heard.names().back(), "screen_view-hideStoryPopup-finish");
}

}  // namespace
}  // namespace velmora::game
