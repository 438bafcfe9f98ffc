// One thing in front at a time: the alert queue's turns for popups, handed-over places and a
// popup's own dialogs; and a new screen that hears only the touches begun on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

class ModalTurnsTest : public ::testing::Test {
 protected:
  Headless h;
  Alerts& alerts = h.platform().alerts();
  std::vector<std::string> log;

  AlertHandle alert(const std::string& message, std::function<void()> answered = {}) {
    return alerts.showAlert({.message = message, .onComplete = [this, message, answered](const AlertEvent&) {
                               log.push_back("answered " + message);
                               if (answered) answered();
                             }});
  }
  AlertHandle turn(const std::string& name) {
    return alerts.queueTurn([this, name] { log.push_back("shown " + name); });
  }
  std::string front() const { return alerts.turnInFront() ? "turn" : h.alerts().empty() ? "" : h.alerts()[0].message; }
};

TEST_F(ModalTurnsTest, turns_and_alerts_come_in_the_order_they_were_asked_for) {
  alert("a");
  AlertHandle popup = turn("popup");
  alert("b");
  EXPECT_EQ(log, std::vector<std::string>{}) << "the popup waits behind the alert up";
  EXPECT_EQ(front(), "a");
  ASSERT_TRUE(h.answerAlert(1));
  EXPECT_EQ(log, (std::vector<std::string>{"answered a", "shown popup"}));
  EXPECT_EQ(front(), "turn");
  EXPECT_FALSE(h.answerAlert(1)) << "the alert behind the popup is not on screen yet";
  EXPECT_FALSE(alerts.answerBack()) << "the back key goes to the popup, not to the dialog behind it";
  alerts.endTurn(popup);
  EXPECT_EQ(front(), "b");
  alerts.endTurn(popup);  // a second end changes nothing
  EXPECT_EQ(front(), "b");
}

TEST_F(ModalTurnsTest, a_turn_with_nothing_in_front_comes_at_once_and_a_withdrawn_one_never) {
  AlertHandle first = turn("first");
  AlertHandle second = turn("second");
  EXPECT_EQ(log, std::vector<std::string>{"shown first"});
  EXPECT_TRUE(alerts.queued(second));
  alerts.endTurn(second);  // withdrawn while waiting
  EXPECT_FALSE(alerts.queued(second));
  alerts.endTurn(first);
  EXPECT_EQ(log, std::vector<std::string>{"shown first"});
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ModalTurnsTest, an_ended_turn_hands_its_place_to_what_it_shows) {
  AlertHandle delay = turn("delay");
  alert("queued meanwhile");
  alerts.endTurn(delay, [&] {
    alert("offer");
    alert("second of the offer");
  });
  ASSERT_EQ(h.alerts().size(), 3u);
  EXPECT_EQ(h.alerts()[0].message, "offer");
  EXPECT_EQ(h.alerts()[1].message, "second of the offer");
  EXPECT_EQ(h.alerts()[2].message, "queued meanwhile");
}

TEST_F(ModalTurnsTest, a_popups_own_dialogs_come_over_it_and_so_do_the_ones_their_answers_open) {
  AlertHandle popup = turn("popup");
  alert("other");  // asked for by someone else: behind the popup
  alerts.over(popup, [&] { alert("sheet", [&] { alert("answer"); }); });
  EXPECT_EQ(front(), "sheet");
  ASSERT_TRUE(h.answerAlert(1));
  EXPECT_EQ(front(), "answer") << "the sheet's answer comes over the popup too";
  ASSERT_TRUE(h.answerAlert(1));
  EXPECT_EQ(front(), "turn") << "the popup again, still up";
  EXPECT_EQ(log, (std::vector<std::string>{"shown popup", "answered sheet", "answered answer"}))
      << "the popup is not shown a second time";
  alerts.endTurn(popup);
  EXPECT_EQ(front(), "other");
  alerts.over(popup, [&] { alert("after the popup"); });  // gone: an ordinary dialog
  EXPECT_EQ(h.alerts().back().message, "after the popup");
}

class ScreenChangeTest : public ::testing::Test {
 protected:
  Headless h;
  Display& d = h.platform().display();
  SceneManager& scenes = h.platform().scenes();
  int firstTaps = 0;
  int secondTaps = 0;

  void SetUp() override {
    for (const char* name : {"first", "second"}) {
      scenes.registerScene(name, [this](const std::string& n) {
        auto scene = std::make_shared<Scene>(n);
        scene->setListener([this, n, scene = scene.get()](const SceneEvent& e) {
          if (e.type != SceneEventType::create) return;
          auto area = d.newRect(scene->view(), 320, 500, 300, 300);
          int& taps = n == "first" ? firstTaps : secondTaps;
          area->addEventListener("tap", [this, &taps, n](const TouchEvent&) {
            ++taps;
            if (n == "first") scenes.gotoScene("second");
            return true;
          });
          area->addEventListener("touch", [](const TouchEvent&) { return true; });
        });
        return scene;
      });
    }
    scenes.gotoScene("first");
  }
};

TEST_F(ScreenChangeTest, the_second_tap_of_a_double_tap_that_changed_the_screen_is_not_heard) {
  ASSERT_TRUE(h.tap(320, 500));
  EXPECT_EQ(scenes.currentSceneName(), "second");
  h.advance(100);
  h.tap(320, 500);  // the double tap's second half
  EXPECT_EQ(secondTaps, 0);
  h.advance(400);
  h.tap(320, 500);  // a tap of its own, after a pause
  EXPECT_EQ(secondTaps, 1);
}

TEST_F(ScreenChangeTest, a_finger_down_before_the_change_is_not_heard_until_it_is_lifted) {
  ASSERT_TRUE(h.touch(TouchPhase::began, 320, 500));
  scenes.gotoScene("second");
  EXPECT_FALSE(h.touch(TouchPhase::ended, 320, 500));
  EXPECT_EQ(secondTaps, 0) << "no tap follows on the new screen";
  h.advance(400);
  h.tap(320, 500);
  EXPECT_EQ(secondTaps, 1);
}

}  // namespace
}  // namespace velmora::engine
