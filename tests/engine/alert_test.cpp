/*
 * Plays the user's side of the alert queue on the headless platform. Alerts go in through
 * `showAlert`, wait in order in `Headless::alerts()` with the front one up for an answer, and
 * leave by `answerAlert`, `dismissAlert` or `cancelAlert`. The outcome travels back through
 * `onComplete`, so the tests compare what the callbacks recorded with what is still queued.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

TEST(AlertTest, buttons_answer_with_their_one_based_index) {
  Headless h;
  std::vector<int> answers;
  h.platform().alerts().showAlert({.title = "【奖励轮盘】", .message = "m", .buttons = {"看动画", "不看"},
                                   .onComplete = [&](const AlertEvent& e) { answers.push_back(e.index); }});
  ASSERT_EQ(h.alerts().size(), 1u);
  EXPECT_EQ(h.alerts()[0].buttons[1], "不看");
  // With two buttons, index 3 is refused and the alert stays queued, so the next call can still
  // answer it.
  EXPECT_FALSE(h.answerAlert(3));
  EXPECT_TRUE(h.answerAlert(2));
  EXPECT_EQ(answers, (std::vector<int>{2}));
  EXPECT_TRUE(h.alerts().empty());
  EXPECT_FALSE(h.answerAlert(1));
}

TEST(AlertTest, no_buttons_means_the_single_button_ok) {
  Headless h;
  h.platform().alerts().showAlert({.message = "还没有找到这个图标。"});
  EXPECT_EQ(h.alerts()[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST(AlertTest, alerts_queue_and_a_dismissal_reports_cancelled) {
  Headless h;
  std::vector<std::string> log;
  // The label is captured by value because the returned lambda runs after `cb` has returned.
  auto cb = [&](std::string n) {
    return [&log, n](const AlertEvent& e) {
      log.push_back(n + (e.action == AlertAction::cancelled ? ":cancelled" : ":" + std::to_string(e.index)));
    };
  };
  Alerts& alerts = h.platform().alerts();
  alerts.showAlert({.message = "first", .onComplete = cb("first")});
  auto second = alerts.showAlert({.message = "second", .onComplete = cb("second")});
  alerts.showAlert({.message = "third", .onComplete = cb("third")});
  EXPECT_EQ(h.alerts().front().message, "first");
  EXPECT_TRUE(h.dismissAlert());
  alerts.cancelAlert(second);
  EXPECT_EQ(h.alerts().front().message, "third");
  h.answerAlert(1);
  EXPECT_EQ(log, (std::vector<std::string>{"first:cancelled", "second:cancelled", "third:1"}));
}

TEST(AlertTest, a_callback_may_show_the_next_alert) {
  Headless h;
  Alerts& alerts = h.platform().alerts();
  // The callback adds to the queue while "a" is still being answered; "a" must go without taking
  // "b" along.
  alerts.showAlert({.message = "a", .onComplete = [&](const AlertEvent&) { alerts.showAlert({.message = "b"}); }});
  h.answerAlert(1);
  ASSERT_EQ(h.alerts().size(), 1u);
  EXPECT_EQ(h.alerts()[0].message, "b");
}

}  // namespace
}  // namespace velmora::engine
