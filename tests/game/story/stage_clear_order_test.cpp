// What comes in front of the player after a stage clear, one thing at a time and in the order
// docs/game.md gives; every accepted share paid with its own claim and message; and the first home
// screen of a new lap with the new stage's meter; a launch's day offer waiting for the walls mode; one
// photo question for two taps.
#include "game/controller/play.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/status.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/view/play_view.h"
#include "story_fixture.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::game {
namespace {

using testing::StoryTest;

class StageClearOrderTest : public StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    mainConfig().isDeveloped = false;
    userInfoData()["id"] = 9;
    userInfoData()["token"] = "t";
    userInfoData()["is_incentive"] = 1;
    playerInfoData()["storyPhase"] = 5;
    playerInfoData()["level"] = 7;
    playerInfoData()["tutorial"] = 3;
    playerInfoData()["login_time"] = 0;  // the day's offer is due
  }

  engine::Alerts& alerts() { return platform().alerts(); }

  /// What the player has in front: the level-up panel, a dialog (its title, else its message),
  /// "wait" while a delay or the busy modal holds the front, "" with nothing.
  std::string front() {
    if (alerts().turnInFront()) return play_view().levelUpGroup ? "level-up panel" : "wait";
    std::vector<engine::AlertInfo> shown = alerts().pending();
    if (!shown.empty()) return shown[0].title.empty() ? shown[0].message : shown[0].title;
    return "";
  }

  /// Follows the front through the answers: each step waits (a delay, the server's answer) until
  /// something new is in front, records it and gives `answer` (a button, or "change" for the panel).
  std::vector<std::string> play(const std::vector<std::string>& answers) {
    std::vector<std::string> seen;
    for (const std::string& answer : answers) {
      for (int ms = 0; ms < 3000 && (front() == "wait" || front().empty()); ms += 50) {
        settle();
        advance(50);
      }
      seen.push_back(front());
      if (answer == "change") {
        headless().tap(headless().findByValue("change"));
      } else {
        std::vector<std::string> buttons = alerts().pending().at(0).buttons;
        if (buttons[0] == "其他SNS") buttons[0] = "Twitter";  // the post choice on Android
        auto it = std::find(buttons.begin(), buttons.end(), answer);
        EXPECT_NE(it, buttons.end()) << answer << " on " << seen.back();
        if (it == buttons.end()) break;
        EXPECT_TRUE(headless().answerAlert(static_cast<int>(it - buttons.begin()) + 1));
      }
      advance(20);
    }
    for (int ms = 0; ms < 1500; ms += 50) {
      settle();
      advance(50);
    }
    seen.push_back(front());
    return seen;
  }

  std::vector<std::string> claims() {
    std::vector<std::string> keys;
    for (const auto& sent : fnetwork().sent()) {
      if (sent.url.find("incentive/share.php") != std::string::npos) keys.push_back(sent.fields.value("type", ""));
    }
    return keys;
  }
};

TEST_F(StageClearOrderTest, each_box_comes_alone_in_order_and_both_shares_are_paid) {
  testing::ScriptedServer server([](const auto&, int) {
    return testing::ScriptedServer::Answer{200, R"({"result":"success","my_item":3})"};
  });
  mainConfig().urlBase = server.url();
  sceneflow().gotoScene(HomeScene::name, SceneFlowOptions{Json{{"evolution", true}}, 0});
  advance(600);
  EXPECT_TRUE(alerts().pending().empty()) << "nothing over her evolution";
  advance(7000);

  const std::string potion = gameConfig().charge_potion_name;
  std::vector<std::string> seen = play({"change", "分享", "Twitter", "发布", "OK", "分享", "Twitter", "发布", "OK"});
  EXPECT_EQ(seen, (std::vector<std::string>{"level-up panel", "☆只属现在的特别机会☆", "SNS分享", "分享到 Twitter",
                                            "获得回复蓄力的" + potion + "了！", "☆1天1次的特别机会☆", "SNS分享",
                                            "分享到 Twitter", "获得回复蓄力的" + potion + "了！", ""}));
  std::vector<std::string> keys = claims();
  ASSERT_EQ(keys.size(), 2u) << "both posts claimed";
  EXPECT_EQ(keys[0], "stage-7");
  EXPECT_EQ(keys[1], "login_share" + std::to_string(playerInfo().integer("login_time")));
  ASSERT_EQ(share().requested().size(), 2u);
  EXPECT_EQ(share().requested()[0].second.type, "clear");
  EXPECT_EQ(share().requested()[1].second.type, "login") << "the day's post is its own, not the clear one";
}

// The day's offer waits for the whole of the stage-clear offer however it ends.
TEST_F(StageClearOrderTest, the_days_offer_follows_the_stage_clear_offer_however_that_one_ends) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"declined", {"change", "自己慢慢来"}},
      {"choice left", {"change", "分享", "返回"}},
      {"sheet cancelled", {"change", "分享", "Twitter", "取消", "OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedServer server([](const auto&, int) {
      return testing::ScriptedServer::Answer{200, R"({"result":"success","my_item":3})"};
    });
    mainConfig().urlBase = server.url();
    playerInfoData()["login_time"] = 0;
    sceneflow().gotoScene("Controller.charge");
    sceneflow().gotoScene(HomeScene::name, SceneFlowOptions{Json{{"evolution", true}}, 0});
    advance(7600);
    std::vector<std::string> seen = play(c.answers);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), "☆1天1次的特别机会☆") << "then the day's offer, alone";
    EXPECT_EQ(alerts().pending().size(), 1u);
    headless().answerAlert(2);
  }
}

TEST_F(StageClearOrderTest, the_first_home_screen_of_a_new_lap_shows_the_first_stages_meter) {
  // What the last stage leaves in memory when the lap restarts.
  playerInfoData()["storyPhase"] = 1;
  playerInfoData()["strength"] = 0;
  playerInfoData()["strength_limit"] = 900;
  strength().limit = 900;
  for (int d = 0; d <= 9; ++d) addPicture("Images/number/" + std::to_string(d) + ".png", 20, 30);
  sceneflow().gotoScene(HomeScene::name);
  ASSERT_TRUE(status().limit);
  std::string digits;
  for (std::size_t i = 0; i < status().limit->row->numChildren(); ++i) {
    auto digit = std::dynamic_pointer_cast<engine::Image>(status().limit->row->child(i));
    ASSERT_TRUE(digit);
    digits += digit->path.substr(digit->path.size() - 5, 1);
  }
  EXPECT_EQ(digits, std::to_string(gameConfig().storyLimit(1)));
}

// The first home screen of a launch comes before the ad configuration says whether walls hide:
// the day's offer waits for it instead of being spent unseen, then comes (walls shown) or is spent
// without a word (walls hidden).
TEST_F(StageClearOrderTest, the_days_offer_on_a_launch_waits_for_the_walls_mode) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "walls hidden" : "walls shown");
    playerInfoData()["login_time"] = 0;
    mainConfig().isDeveloped = true;  // as at start-up
    ads().ready = false;
    sceneflow().gotoScene("Controller.charge");
    sceneflow().gotoScene(HomeScene::name);
    advance(100);
    EXPECT_TRUE(alerts().pending().empty());
    EXPECT_EQ(playerInfo().integer("login_time"), 0) << "not spent yet";
    mainConfig().isDeveloped = hidden;  // what the start-up's listener makes of the answer
    ads().dispatchEvent(Event{"hidden_wall", Json{{"result", hidden}}});
    EXPECT_GT(playerInfo().integer("login_time"), 20000000);
    EXPECT_EQ(alerts().pending().size(), hidden ? 0u : 1u);
    if (!hidden) {
      EXPECT_EQ(front(), "☆1天1次的特别机会☆");
      headless().answerAlert(2);
    }
  }
}

TEST_F(StageClearOrderTest, two_taps_on_the_photo_button_ask_once) {
  playerInfoData()["login_time"] = 99999999;  // the day's offer is not due
  sceneflow().gotoScene(HomeScene::name);
  advance(100);
  engine::DisplayObjectPtr photo = headless().findByValue("photo");
  ASSERT_TRUE(photo);
  headless().tap(photo);
  advance(40);
  headless().tap(photo);
  advance(300);
  ASSERT_EQ(alerts().pending().size(), 1u);
  EXPECT_EQ(front(), "☆SNS分享☆");
  headless().answerAlert(2);
  headless().tap(photo);  // answered: the button asks again
  advance(300);
  EXPECT_EQ(front(), "☆SNS分享☆");
}

}  // namespace
}  // namespace velmora::game
