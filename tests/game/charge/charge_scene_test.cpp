// The charge scene on the headless platform: opening, first tap opens and second collects, short
// stories at thresholds, the stage clear, the opening branch at stage 16, the tutorial steps, the
// new-icon popup gate, ad slots, the helper's timing and the reminder on leaving.
#include "charge_fixture.h"

#include "game/controller/charge.h"
#include "game/controller/charge_reward.h"
#include "game/controller/helper.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/charge_model.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/plugin/notification.h"
#include "game/view/charge_view.h"
#include "game/view/screen_view.h"
#include "game/view/tutorial_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/runtime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace velmora::game {
namespace {

using testing::ChargeTest;
using testing::anyPotion;

// A full charge in the fixture is ten potions, so the view's map and the saved cache document must
// both hold ten after opening. The remaining checks cover what opening does on the way: the deal
// token is taken, the push flag is set and the first story threshold is 12 points.
TEST_F(ChargeTest, opening_builds_a_full_charge_and_saves_the_cache) {
  open();
  EXPECT_EQ(charge_view().potions.size(), 10u);
  Json cache = *json::decode(document(ChargeModel::document));
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_FALSE(modalShown());  // the potion-item answer hid the busy modal
  EXPECT_EQ(scene().rewards().dealToken, std::optional<std::string>("token-1"));
  EXPECT_EQ(playerInfoData()["ispush"], 1);
  EXPECT_EQ(scene().boarder, std::optional<int>(12));
}

// Collecting takes two touches. The first marks the potion dead at once but swaps its picture only
// after a delay, and it earns nothing. The second removes the potion and pays 3 points.
TEST_F(ChargeTest, first_touch_opens_and_second_collects) {
  open();
  std::string key = anyPotion();
  touchPotion(key);
  // This shared pointer keeps the potion alive after the second touch erases its key from the map.
  // The icon id is read from its sprite further down.
  std::shared_ptr<Potion> potion = charge_view().potions.at(key);
  EXPECT_TRUE(potion->is_dead);
  EXPECT_TRUE(potion->sprite->avatar1->isVisible);
  headless().advance(520);
  EXPECT_FALSE(potion->sprite->avatar1->isVisible);
  EXPECT_TRUE(potion->sprite->avatar2->isVisible);
  EXPECT_EQ(strength().point, 0);

  touchPotion(key);
  // By the end of this wait the collected potion has left the map and the results are in: 10 held
  // potions become 9, in the model and in the player record, and the recovery clock starts from
  // the current time.
  headless().advance(1100);
  EXPECT_EQ(charge_view().potions.count(key), 0u);
  EXPECT_EQ(strength().point, 3);
  EXPECT_EQ(charge_model().potionNum, 9);
  EXPECT_EQ(playerInfoData()["potion"], 9);
  EXPECT_EQ(playerInfoData()["recoveryTime"], platform().clock().time());
  // The potions built while the screen opened are not in the model's list, so the document keeps
  // them; only potions added since are taken out again.
  EXPECT_EQ(json::decode(document(ChargeModel::document))->size(), 10u);
  int collectedId = iconId(potion->sprite->params);
  EXPECT_EQ(doll_model().get(collectedId)["unlock"], 1);
  EXPECT_EQ(doll_model().get(collectedId)["num"], 1);
  // The popup shows a never-seen icon once the tutorial is over.
  EXPECT_TRUE(charge_view().popupGroup);
  EXPECT_EQ(doll_model().get(collectedId)["is_view"], 1);
}

// A touch counts for a potion only when it begins and ends on the same one. Dragging from the
// first to the second must open neither.
TEST_F(ChargeTest, a_touch_ending_on_another_potion_does_nothing) {
  open();
  auto it = charge_view().potions.begin();
  std::string first = it->first;
  std::string second = std::next(it)->first;
  // Both potions must stay exactly where the test puts them, so their transitions are cancelled
  // first. A transition still running could move a group away from the hand-set coordinates before
  // the touches arrive.
  for (const std::string& key : {first, second}) {
    platform().transition().cancel(engine::DisplayObjectPtr(charge_view().potions.at(key)->sprite->group));
  }
  charge_view().potions.at(first)->sprite->group->x = 200;
  charge_view().potions.at(first)->sprite->group->y = 600;
  charge_view().potions.at(second)->sprite->group->x = 450;
  charge_view().potions.at(second)->sprite->group->y = 600;
  headless().touch(engine::TouchPhase::began, 200, 600);
  headless().touch(engine::TouchPhase::ended, 450, 600);
  EXPECT_FALSE(charge_view().potions.at(first)->is_dead);
  EXPECT_FALSE(charge_view().potions.at(second)->is_dead);
}

// Starting with 5 potions and a recovery clock set to now, 8000 ms bring exactly one more, making
// 6. Potions therefore recover at 8 seconds apiece in this setup.
TEST_F(ChargeTest, regenerated_potions_join_the_screen_and_the_cache) {
  playerInfoData()["potion"] = 5;
  playerInfoData()["recoveryTime"] = platform().clock().time();
  open();
  EXPECT_EQ(charge_view().potions.size(), 5u);
  headless().advance(8000);
  EXPECT_EQ(charge_view().potions.size(), 6u);
  // init left the model's list empty: the document now holds the regenerated potion only.
  Json cache = *json::decode(document(ChargeModel::document));
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(charge_view().potions.count(cache[0]["key"].get<std::string>()), 1u);
}

TEST_F(ChargeTest, reopening_shows_the_remembered_icons) {
  playerInfoData()["strength"] = 3;  // mid-stage: the cache is kept
  strength().init();
  open();
  // The whole document is compared before and after, so keys, icon ids and order must all survive
  // leaving and reopening, not just the number of entries.
  Json before = *json::decode(document(ChargeModel::document));
  leave();
  open();
  Json after = *json::decode(document(ChargeModel::document));
  EXPECT_EQ(before, after);
}

// The links to the story view outlive a visit (leaving purges the scene); a second visit still
// puts the story layer into the screen on display.
TEST_F(ChargeTest, each_visit_puts_the_story_layer_into_its_own_screen) {
  for (int visit = 0; visit < 2; ++visit) {
    open();
    ASSERT_TRUE(screen_view().group);
    ASSERT_TRUE(charge_view().screen_group);
    EXPECT_EQ(screen_view().group->parent(), charge_view().screen_group.get()) << "visit " << visit + 1;
    leave();
  }
}

// Starting at 9, one icon worth 3 points lands exactly on the threshold of 12, which shows that
// reaching it is enough. The scene then opens story 1 of stage 1, raises the next threshold to 18
// and records story 2 as the next one.
TEST_F(ChargeTest, threshold_opens_the_next_short_story) {
  playerInfoData()["strength"] = 9;
  strength().init();
  open();
  collect(anyPotion());
  EXPECT_EQ(strength().point, 12);
  EXPECT_EQ(links.shortStories, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(scene().boarder, std::optional<int>(18));
  EXPECT_EQ(playerInfoData()["shortStory"], 2);
}

// The potion that crosses a threshold also brought a new icon: the short story it opened comes
// first, the new-icon popup waits for it to close instead of covering it.
TEST_F(ChargeTest, the_short_story_and_the_new_icon_popup_come_one_after_the_other) {
  std::filesystem::create_directories(resources() / "Json");
  std::ofstream(resources() / "Json" / "short_story_data.json")
      << R"([[1, 1, 1, "一", 1, "", "", ""], [2, 1, 1, "二", 1, "", "", ""]])";
  chargeLinks().openShortStory = openShortStoryInTurn;  // the screen's own, not the fixture's log
  playerInfoData()["strength"] = 9;
  strength().init();
  open();
  collect(anyPotion());
  ASSERT_TRUE(screen_view().storyPopopGroup) << "the story the meter opened";
  EXPECT_FALSE(charge_view().popupGroup) << "the new icon's popup waits";
  screen_view().hideStoryPopup();
  headless().advance(20);
  ASSERT_TRUE(charge_view().popupGroup) << "its turn once the story is gone";
  EXPECT_FALSE(screen_view().storyPopopGroup);
  charge_view().hidePopup(true);
  headless().advance(20);
  EXPECT_FALSE(platform().alerts().turnInFront()) << "nothing left holding the front";
}

// Here 27 plus 3 reaches the stage limit of 30. The clear takes precedence, so no short story may
// open even though the meter has moved past another step.
TEST_F(ChargeTest, full_meter_clears_the_stage_instead_of_a_story) {
  playerInfoData()["strength"] = 27;
  playerInfoData()["shortStory"] = 5;
  strength().init();
  open();
  collect(anyPotion());
  EXPECT_TRUE(links.shortStories.empty());
  EXPECT_TRUE(scene().is_limited);
  EXPECT_FALSE(charge_view().popupGroup);  // a new icon, but the stage is over
  // The limit flag is checked straight after collecting, while the new stage's record is read
  // after this further wait. By then the meter is back at 0 and the short stories restart at 1.
  headless().advance(3100);
  EXPECT_EQ(playerInfoData()["storyPhase"], 2);
  EXPECT_EQ(playerInfoData()["level"], 2);
  EXPECT_EQ(playerInfoData()["shortStory"], 1);
  EXPECT_EQ(strength().point, 0);
  // The limit is held twice, in the running meter and in the player record. Both must take the
  // value configured for stage 2, or the meter would disagree with the record after a restart.
  EXPECT_EQ(strength().limit, gameConfig().storyLimit(2));
  EXPECT_EQ(playerInfoData()["strength_limit"], gameConfig().storyLimit(2));
  EXPECT_EQ(links.episodes, std::vector<int>{2});
  // The clear asks for a scene that has no registration in this test. The scene flow notes such
  // requests by name, which lets the test see where the clear was heading.
  const std::vector<std::string>& missing = sceneflow().missingScenes();
  EXPECT_NE(std::find(missing.begin(), missing.end(), "Controller.screen"), missing.end());
  bool logged = false;
  for (const AnalyticsEvent& event : analytics().events()) logged |= event.name == "story-clear";
  EXPECT_TRUE(logged);
}

TEST_F(ChargeTest, clearing_stage_16_sets_the_epilogue) {
  playerInfoData()["storyPhase"] = 16;
  playerInfoData()["level"] = 16;
  int limit = gameConfig().storyLimit(16);
  // The live limit is set before init, and the saved points are placed 3 below it, so a single
  // icon completes the stage whatever limit the configuration gives for stage 16.
  strength().limit = limit;
  playerInfoData()["strength"] = limit - 3;
  strength().init();
  doll_model().init(16);
  open();
  collect(anyPotion());
  // The epilogue flag is already set before the wait. After it, the level still rises to 17 but
  // the story phase stays at 16, so the two numbers part company from here on.
  EXPECT_EQ(playerInfoData()["epilogue"], 1);
  headless().advance(3100);
  EXPECT_EQ(playerInfoData()["storyPhase"], 16);
  EXPECT_EQ(playerInfoData()["level"], 17);
}

TEST_F(ChargeTest, stage_16_opening_puts_the_lap_icon_last) {
  struct Case {
    int lap;
    int lastId;  // 0: any icon
  };
  // The fixture list has no icon 25 or 20 at all: the draw falls back to the best icon it has.
  for (Case c : {Case{2, 6}, Case{1, 0}}) {
    playerInfoData()["storyPhase"] = 16;
    playerInfoData()["lap"] = c.lap;
    playerInfoData()["strength"] = 0;
    strength().init();
    doll_model().init(16);
    // One old entry is planted in the cache. With the strength at 0 the stage is only beginning,
    // so opening must throw this entry away and draw ten new icons, unlike a mid-stage reopening,
    // which keeps the cache.
    charge_model().saveCache(Json::array({{{"key", "old0000"}, {"value", {{"id", 1}, {"key", "old0000"}}}}}));
    open();
    Json cache = *json::decode(document(ChargeModel::document));
    ASSERT_EQ(cache.size(), 10u);
    EXPECT_NE(cache[0]["key"], "old0000") << "lap " << c.lap;
    if (c.lastId != 0) {
      // The special icon goes into the last of the ten places, index 9. On lap 2 the fixture's
      // list gives id 6 there, while lap 1 has no fixed expectation and skips the check.
      EXPECT_EQ(cache[9]["value"]["id"], c.lastId);
    }
    leave();
  }
}

// The player record drives the steps. With 1 recorded, opening shows step 2; collecting an icon
// records 2 and brings step 3 after a pause; tapping step 3 records 3.
TEST_F(ChargeTest, tutorial_steps_two_and_three) {
  playerInfoData()["tutorial"] = 1;
  open();
  EXPECT_EQ(links.tutorialSteps, (std::vector<std::pair<int, bool>>{{2, true}}));
  collect(anyPotion());
  EXPECT_FALSE(charge_view().popupGroup);  // no popup while the tutorial runs
  EXPECT_EQ(playerInfoData()["tutorial"], 2);
  headless().advance(800);
  EXPECT_EQ(links.tutorialSteps.back(), std::make_pair(3, false));
  leave();
  // Reopening with 2 on record goes to step 3 without another icon being collected, so a player
  // who leaves halfway can pick the tutorial up again.
  open();
  EXPECT_EQ(links.tutorialSteps.back(), std::make_pair(3, false));
  scene().tutorialTapped("tutorial3");
  EXPECT_EQ(playerInfoData()["tutorial"], 3);
}

// A tap that lands on the roulette button during the tutorial opens the wheel: the tutorial's
// picture and finger must not lie across it, and come back when it closes.
TEST_F(ChargeTest, an_overlay_puts_the_tutorial_out_of_sight_until_it_closes) {
  // A bare controller stands in for the shop, since only the presence of an overlay matters here,
  // not what it shows.
  sceneflow().registerScene("Controller.shop", [] { return std::make_unique<SceneController>(); });
  playerInfoData()["tutorial"] = 1;
  open();
  TutorialView& tutorial = tutorial_view();
  tutorial.showTutorialCharge(2, true);
  ASSERT_TRUE(tutorial.tutorial_charge_group);
  sceneflow().showOverlay("Controller.shop");
  // Visibility is asked for through the whole tree, because the tutorial group can be hidden by a
  // parent while its own flag stays on.
  EXPECT_FALSE(tutorial.tutorial_charge_group->isVisibleInTree());
  sceneflow().hideOverlay();
  EXPECT_TRUE(tutorial.tutorial_charge_group->isVisibleInTree());

  // The next step, shown while an overlay is up, waits behind it too.
  sceneflow().showOverlay("Controller.shop");
  // Replacing the step builds the tutorial group anew while the overlay is up, so the hidden state
  // must also apply to groups created later, not only to those present when the overlay opened.
  tutorial.hideTutorialCharge();
  tutorial.showTutorialCharge(3, false);
  EXPECT_FALSE(tutorial.tutorial_charge_group->isVisibleInTree());
  sceneflow().hideOverlay();
  EXPECT_TRUE(tutorial.tutorial_charge_group->isVisibleInTree());
  tutorial.hideTutorialCharge();
  leave();
}

TEST_F(ChargeTest, ad_slots_follow_the_session) {
  Json slots = ChargeScene::adSlots(false, "banner", true, 640, 1136);
  EXPECT_EQ(slots[0]["name"], "charge_footer");  // no header slot without is_block 0
  // A slot that is not in the list gives a null Json. Indexing that gives null again, so a missing
  // slot fails the comparison instead of throwing.
  auto find = [](const Json& list, const std::string& name) {
    for (const Json& slot : list) {
      if (slot["name"] == name) return slot["options"];
    }
    return Json();
  };
  EXPECT_EQ(find(slots, "native_ads_top_left")["y"], 165);
  Json blocked = ChargeScene::adSlots(true, "icon", false, 640, 1136);
  EXPECT_EQ(blocked[0]["name"], "charge_header");
  EXPECT_EQ(blocked[1]["name"], "charge_icon_home");
  EXPECT_EQ(find(blocked, "icon_top_left")["x"], 5);
  EXPECT_EQ(find(blocked, "icon_top_left")["y"], 210);
  EXPECT_EQ(blocked.size(), 19u);

  // The second half checks the threshold in a running scene: with ads_stage at 3, stage 3 shows no
  // ad and stage 4 does, so the stage must be strictly greater.
  ads().configure(Json::object());
  struct Case {
    int stage;
    bool shown;
  };
  for (Case c : {Case{3, false}, Case{4, true}}) {
    // The record of shown ads is shared between rounds. It is emptied before each opening so that
    // an entry from one stage cannot count for the next.
    ads().showing_ads = Json::object();
    userInfoData()["ads_stage"] = 3;
    playerInfoData()["storyPhase"] = c.stage;
    open();
    EXPECT_EQ(ads().showing_ads.contains("native_ads_top_left"), c.shown) << c.stage;
    leave();
  }
}

TEST_F(ChargeTest, leaving_sets_the_reminder_only_for_long_recoveries) {
  struct Case {
    int held;
    int limit;
    std::size_t reminders;
  };
  // The reminder's delay is the time until the charge is full. At 8 seconds a potion, 6 missing
  // ones take 48 seconds and set no reminder, while 25 missing ones take 200 seconds and set one
  // for that delay.
  for (Case c : {Case{4, 10, 0}, Case{0, 25, 1}}) {
    links.notifications.clear();
    playerInfoData()["potion"] = c.held;
    playerInfoData()["potionLimit"] = c.limit;
    playerInfoData()["recoveryTime"] = platform().clock().time();
    open();
    leave();
    ASSERT_EQ(links.notifications.size(), c.reminders);
    if (c.reminders) {
      EXPECT_EQ(links.notifications[0], std::make_pair(std::string("charge"), std::int64_t{200}));
    }
  }
}

TEST_F(ChargeTest, leaving_schedules_the_charge_reminder_from_180_seconds_on) {
  // With this link cleared the scene uses the real notification plugin, so the test reads the
  // platform's own schedule rather than the recorded calls.
  chargeLinks().setNotification = nullptr;  // the real plugin
  notification().is_recovery_push = true;
  // Just one potion is missing, so the recovery lasts exactly one interval. Running 179 first
  // leaves nothing scheduled, and the single notification found at 180 must come from the second
  // round.
  for (int interval : {179, 180}) {
    userInfoData()["recovery_time"] = interval;
    playerInfoData()["potion"] = 9;
    playerInfoData()["potionLimit"] = 10;
    playerInfoData()["recoveryTime"] = platform().clock().time();
    open();
    leave();
    std::vector<engine::LocalNotification> due = platform().notifications().scheduled();
    ASSERT_EQ(due.size(), interval >= 180 ? 1u : 0u) << interval;
    if (!due.empty()) {
      EXPECT_EQ(due[0].options.custom["name"], "charge");
      EXPECT_EQ(due[0].fireAt, platform().clock().time() + 180);
    }
  }
}

TEST_F(ChargeTest, helper_visits_once_the_interval_has_passed_and_leaves_after_18_seconds) {
  // The helper's interval has to run out before the scene opens, so that the helper is already
  // there when the test looks.
  headless().advance(301000);
  open();
  ASSERT_TRUE(charge_view().helper->isThere());
  std::int64_t shown = chargeCounters().helperMark;
  testing::EventRecorder events(helper());
  // The wait is measured from the moment the helper appeared, not from now. If 400 ms have already
  // gone by, this advances 17500 ms and stops at 17.9 seconds; the next 200 ms cross the 18-second
  // mark.
  headless().advance(17900 - (headless().elapsedMs() - shown));
  EXPECT_TRUE(charge_view().helper->isThere());
  headless().advance(200);
  EXPECT_FALSE(charge_view().helper->isThere());
  EXPECT_EQ(events.names(), std::vector<std::string>{"helper-remove"});
}

TEST_F(ChargeTest, helper_never_comes_with_walls_hidden) {
  mainConfig().isDeveloped = true;
  // The wait is the same as in the visiting test, so the interval cannot be what keeps the helper
  // away; only the hidden walls differ.
  headless().advance(301000);
  open();
  headless().advance(1000);
  EXPECT_FALSE(charge_view().helper->isThere());
}

TEST_F(ChargeTest, roulette_clock_counts_down_every_second) {
  // The wheel is free again 300 seconds after the saved time. One tick after 1.1 seconds leaves
  // 299, shown as 4:59.
  playerInfoData()["roulette_time"] = platform().clock().time();
  playerInfoData()["roulette_diff"] = 300;
  open();
  headless().advance(1100);
  EXPECT_EQ(charge_view().rouletteClock->text(), "4:59");
}

}  // namespace
}  // namespace velmora::game
