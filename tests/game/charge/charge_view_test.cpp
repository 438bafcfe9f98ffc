// The charge view, its characters and the shared bars: layout by session, counts and clock, the
// rebuild from a partial cache, the popup's pop-in gate, the player figure's walk and the helper's
// visit, and the header/footer/status bars' numbers and taps.
#include "charge_fixture.h"

#include "game/controller/charge_avatar.h"
#include "game/controller/footer.h"
#include "game/controller/header.h"
#include "game/controller/helper.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/status.h"
#include "game/model/charge_model.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/view/charge_view.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// These tests drive the view and the bars directly, without opening the charge scene, so each test
// creates the view itself and calls its updates by hand.
class ChargeViewTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The settings object is global and one of the tests switches walls off, so every test starts
    // by switching them on again.
    mainConfig().isDeveloped = false;
    testing::writeChargeResources([this](const std::string& n, int w, int h) { addPicture(n, w, h); }, resources(),
                                  testing::fixtureIcons());
    playerInfo().init();
    strength().init();
    // The limit is set after init so that the tests work with a known meter of 30 points, which
    // the bar widths below depend on.
    strength().limit = 30;
    doll_model().init(1);
  }
  ChargeView& view() { return charge_view(); }
};

TEST_F(ChargeViewTest, buttons_move_with_the_session_block) {
  struct Case {
    Json block;
    double y;
  };
  // A null block stands for a session without is_block, which is different from a block of 0: only
  // the 0 moves the buttons down, from 330 to 370.
  for (const Case& c : {Case{Json(), 330}, Case{0, 370}}) {
    userInfoData() = Json::object();
    if (!c.block.is_null()) userInfoData()["is_block"] = c.block;
    view().create();
    EXPECT_EQ(view().charge->y, c.y);
    EXPECT_EQ(view().roulette->y, c.y);
    view().destroy();
    EXPECT_FALSE(view().group);
  }
}

TEST_F(ChargeViewTest, experience_count_follows_the_record) {
  view().create();
  EXPECT_FALSE(view().exp_group->isVisible);
  // The value goes through the record's set and not straight into its data, because the view must
  // react to the change without being called itself.
  playerInfo().set("exp_num", 2);
  EXPECT_TRUE(view().exp_group->isVisible);
  EXPECT_EQ(view().expCount->row->numChildren(), 1u);
}

TEST_F(ChargeViewTest, item_count_and_roulette_clock) {
  view().create();
  // The counters draw one child per digit, so the number of children checks the length of the
  // number: one for 0 and three for 125. A null count leaves the old digits standing.
  view().updateItem(0);
  EXPECT_EQ(view().itemCount->row->numChildren(), 1u);
  view().updateItem(125);
  EXPECT_EQ(view().itemCount->row->numChildren(), 3u);
  view().updateItem(Json());  // an answer without my_item
  EXPECT_EQ(view().itemCount->row->numChildren(), 3u);
  struct Case {
    int seconds;
    const char* shown;
  };
  // Seconds are padded to two digits, so 245 becomes 4:05. Zero and anything below it read OK,
  // which covers a wheel that has been ready for some time.
  for (Case c : {Case{245, "4:05"}, Case{59, "0:59"}, Case{0, "OK"}, Case{-3, "OK"}}) {
    view().updateRoulette(c.seconds);
    EXPECT_EQ(view().rouletteClock->text(), c.shown);
  }
}

TEST_F(ChargeViewTest, walls_hidden_hide_the_recovery_and_limit_buttons) {
  mainConfig().isDeveloped = true;
  view().create();
  EXPECT_FALSE(view().charge->isVisible);
  EXPECT_FALSE(view().review->isVisible);
  EXPECT_FALSE(view().share->isVisible);
}

TEST_F(ChargeViewTest, rebuild_keeps_the_cached_icons_and_draws_the_rest) {
  view().create();
  ChargeModel& model = charge_model();
  // Five potions are held but only three are cached. The rebuild must keep those three in their
  // places and append two drawn icons to the model's list, ending with five entries in both model
  // and view.
  model.potionNum = 5;
  model.data = Json::array();
  for (const char* key : {"aaaaaaa", "bbbbbbb", "ccccccc"}) {
    model.data.push_back({{"key", key}, {"value", {{"id", 4}, {"rarity", 2}, {"key", key}}}});
  }
  testing::EventRecorder events(view());
  view().createPotions();
  EXPECT_EQ(view().potions.size(), 5u);
  ASSERT_EQ(model.data.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.data[i]["value"]["id"], 4);
  EXPECT_EQ(view().potions.count("bbbbbbb"), 1u);
  EXPECT_EQ(events.names(), std::vector<std::string>{"charge_view-createPotions"});
  // The draw is random, so the full charge is repeated 20 times. Each time the icon in the last
  // place must have a rarity of at least 2.
  for (int i = 0; i < 20; ++i) {
    model.fullCharge();
    EXPECT_GE(model.data.back()["value"]["rarity"].get<int>(), 2);
  }
}

TEST_F(ChargeViewTest, popup_share_buttons_wait_for_the_pop_in) {
  view().create();
  view().showPopup(doll_model().get(2));
  testing::EventRecorder events(view());
  // Taps are collected from the recorder by event name, since the view announces other events,
  // such as the end of hiding, on the same channel.
  auto tapped = [&] {
    std::vector<std::string> out;
    for (const Event& e : events.events()) {
      if (e.is("charge_view-tapEventListener")) out.push_back(e["value"]);
    }
    return out;
  };
  ASSERT_TRUE(headless().findByValue("twitter"));
  headless().advance(100);  // growing: the tap lands on the button, which does not answer yet
  EXPECT_TRUE(headless().tap(headless().findByValue("twitter")));
  EXPECT_TRUE(tapped().empty());
  // This brings the popup to 320 ms after it appeared, when the pop-in is over and the same button
  // answers.
  headless().advance(220);
  headless().tap(headless().findByValue("twitter"));
  EXPECT_EQ(tapped(), std::vector<std::string>{"twitter"});
  EXPECT_TRUE(view().popupGroup);
  headless().tap(headless().findByValue("close"));
  headless().advance(250);
  EXPECT_FALSE(view().popupGroup);
  EXPECT_EQ(tapped(), (std::vector<std::string>{"twitter", "close"}));
  EXPECT_EQ(events.names().back(), "charge_view-hidePopup-finish");
}

TEST_F(ChargeViewTest, player_figure_stops_beside_the_point_facing_it) {
  view().create();
  // A figure of its own, without the screen's floor (the clear animation's figure walks so).
  std::shared_ptr<ChargeAvatar> own = newChargeAvatar();
  own->create(view().group);
  ChargeAvatar& avatar = *own;
  struct Case {
    double x;
    double endX;
    double xScale;
  };
  for (Case c : {Case{600, 700, -1}, Case{40, -60, 1}}) {
    avatar.group->x = 320;
    avatar.group->y = 500;
    avatar.move(c.x, 500, 300);
    EXPECT_EQ(avatar.group->xScale, c.xScale);
    headless().advance(299);
    EXPECT_NE(avatar.group->x, c.endX);
    headless().advance(20);
    EXPECT_EQ(avatar.group->x, c.endX);
    EXPECT_EQ(avatar.frameShown(), 1);  // standing after the walk
  }
}

// The screen's figure walks to random points and to touched potions anywhere, corners included,
// but every frame of every walk keeps the whole figure on the screen and off the buttons.
TEST_F(ChargeViewTest, player_figure_keeps_to_the_open_floor) {
  view().create();
  ChargeAvatar& avatar = *view().charge_avatar;
  ASSERT_EQ(avatar.field().size(), 2u);
  const double W = mainConfig()._W, H = mainConfig()._H;
  std::vector<engine::DisplayObjectPtr> buttons{view().charge, view().roulette, view().share, view().exp};
  auto check = [&](const std::string& walk) {
    const engine::Bounds me = avatar.frames[0]->contentBounds();
    SCOPED_TRACE(walk + " at (" + std::to_string(avatar.group->x) + ", " + std::to_string(avatar.group->y) + ")");
    ASSERT_GE(me.xMin, 0);
    ASSERT_LE(me.xMax, W);
    for (const engine::DisplayObjectPtr& button : buttons) {
      const engine::Bounds b = button->contentBounds();
      ASSERT_TRUE(me.xMax <= b.xMin || me.xMin >= b.xMax || me.yMax <= b.yMin || me.yMin >= b.yMax)
          << "behind the button " << button->value;
    }
  };
  struct Touch {
    double x, y;
  };
  // Corners and edges of the screen and the buttons' own centres, as touches (300 ms dashes), in
  // an order that crosses from the band to the aisle and back.
  for (Touch t : {Touch{0, 0}, Touch{W, H}, Touch{120, 330}, Touch{W - 120, H - 380}, Touch{320, H - 280}, Touch{0, 560},
                  Touch{W, 400}, Touch{100, H - 380}, Touch{320, 400}, Touch{W, 560}}) {
    avatar.move(t.x, t.y, 300);
    for (int ms = 0; ms < 320; ms += 16) {
      headless().advance(16);
      check("dash to (" + std::to_string(t.x) + ", " + std::to_string(t.y) + ")");
    }
  }
  // A minute of wandering on its own.
  avatar.stop();
  for (int ms = 0; ms < 60000; ms += 50) {
    headless().advance(50);
    check("wandering");
  }
}

TEST_F(ChargeViewTest, helper_visit_is_one_at_a_time) {
  view().create();
  HelperFigure& figure = *view().helper;
  figure.show(view().helper_group);
  engine::GroupPtr first = figure.group;
  // A second show during a visit must be ignored. Keeping the same group proves that the running
  // visit was not started over.
  figure.show(view().helper_group);
  EXPECT_EQ(figure.group, first);
  headless().advance(4020);
  EXPECT_EQ(figure.group->x, 320);
  EXPECT_TRUE(figure.frames[2]->isVisible || figure.frames[3]->isVisible);  // waiting
  headless().advance(10000);
  EXPECT_EQ(figure.group->xScale, -1);  // leaving, facing the right edge
}

TEST_F(ChargeViewTest, header_status_follow_the_meter_and_fall_back_without_a_record) {
  // Without these two fields the status bar falls back to level 13 and limit 100. The digit rows
  // are counted, so two and three children stand for those numbers.
  playerInfoData().erase("level");
  playerInfoData().erase("strength_limit");
  std::shared_ptr<HeaderBar> bar = newHeader();
  bar->show(true);
  EXPECT_TRUE(bar->buttons);
  EXPECT_EQ(status().level->row->numChildren(), 2u);  // 13
  EXPECT_EQ(status().limit->row->numChildren(), 3u);  // 100
  EXPECT_FALSE(status().barGroup->isVisible);  // strength 0
  strength().increment(15);
  EXPECT_TRUE(status().barGroup->isVisible);
  EXPECT_EQ(status().count->row->numChildren(), 2u);
  // The bar's fill uses the meter's own limit of 30, not the 100 shown as the fallback: 15 of 30
  // fills half of 235. Adding 20 more passes the limit, and the fill stops at the full 235.
  EXPECT_EQ(status().bar->center->width, 235 * 0.5);
  strength().increment(20);  // reaches the limit: "strength-over-finish"
  EXPECT_EQ(status().bar->center->width, 235);
  bar->hide();
  // This takes the strength down to a single digit. The row still shows two because hiding the
  // header has disconnected the status bar from the meter.
  strength().increment(-30);
  EXPECT_EQ(status().count->row->numChildren(), 2u);  // no longer listening
}

TEST_F(ChargeViewTest, bar_taps_are_announced_on_the_modules) {
  std::shared_ptr<HeaderBar> top = newHeader();
  top->show(true);
  std::shared_ptr<FooterBar> bottom = newFooter();
  bottom->show();
  // The recorders listen on the shared modules and not on the bars created above, since that is
  // where taps are announced whichever bar is on display.
  testing::EventRecorder headerTaps(header());
  testing::EventRecorder footerTaps(footer());
  testing::EventRecorder statusTaps(status());
  headless().tap(headless().findByValue("photo"));
  headless().tap(headless().findByValue("story"));
  headless().tap(headless().findByName("status"));
  ASSERT_EQ(headerTaps.events().size(), 1u);
  EXPECT_EQ(headerTaps.events()[0]["value"], "photo");
  ASSERT_EQ(footerTaps.events().size(), 1u);
  EXPECT_EQ(footerTaps.events()[0].name, "footer-tapEventListener");
  EXPECT_EQ(footerTaps.events()[0]["value"], "story");
  EXPECT_EQ(statusTaps.names(), std::vector<std::string>{"status-tapEventListener"});
  // The footer's quarters, left to right.
  EXPECT_LT(headless().findByValue("home")->x, headless().findByValue("charge")->x);
  EXPECT_LT(headless().findByValue("story")->x, headless().findByValue("ads")->x);
}

}  // namespace
}  // namespace velmora::game
