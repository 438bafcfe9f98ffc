// Plugin.notification against a scripted game server and push service: registration and
// "info.json", the reminders, the tags handed to the push service, and the pushes' alerts.
#include "game/plugin/notification.h"

#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <mutex>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

// Both values are strings on purpose: the settings test at the end of this suite shows that a
// number for google_product_number is refused.
const Json kSettings{{"one_signal_application_key", "5eb5a37e-b458-11e3-ac11-000c2940e62c"},
                     {"google_product_number", "703322744261"}};

class NotificationTest : public testing::GameTest {
 protected:
  // The handler looks up initAnswer at each request, so one server serves several launches with
  // different answers. It has to exist before urlBase is set, since the address is taken from it.
  void SetUp() override {
    GameTest::SetUp();
    server = std::make_unique<ScriptedServer>([this](const ScriptedServer::Received& got, int) {
      // Pairs with the lock in launch(), which replaces initAnswer while requests may still be
      // coming in.
      std::lock_guard lock(mutex);
      if (got.path.ends_with("notification/init.php")) return ScriptedServer::Answer{200, initAnswer};
      if (got.path.ends_with("push/register")) {
        return ScriptedServer::Answer{200, R"({"result":"success","push_id":"p1","push_token":"t1","tags":{}})"};
      }
      // The tags the push service claims to hold already. Both keys have to turn up in the delete
      // request of the tags test.
      if (got.path.ends_with("push/tags")) {
        return ScriptedServer::Answer{200, R"({"result":"success","tags":{"old":"1","platform":"x"}})"};
      }
      // Covers push/delete_tags and push/send_tags together. push/tags does not match, having a
      // slash and no underscore before "tags".
      if (got.path.ends_with("_tags")) return ScriptedServer::Answer{200, R"({"result":"success","tags":{}})"};
      return ScriptedServer::Answer{503, "{}"};  // the poll: tried again a virtual second later
    });
    // The extra folders in front of each path are why the handler and sent() compare only the end
    // of a path.
    mainConfig().urlBase = server->url() + "side/velmora/";
  }

  // Plays one start of the game: the answer is put in place first, then init() asks for it, and
  // settle() lets the exchange finish before the caller looks. A test that launches twice calls
  // package::unloadAll() in between.
  void launch(std::string answer) {
    {
      // Released before init() and settle(): held any longer, it would keep the handler from
      // answering the very request being waited for.
      std::lock_guard lock(mutex);
      initAnswer = std::move(answer);
    }
    notification().init(kSettings);
    settle();
  }
  // Collects over the whole test, not per launch: after two launches "notification/init.php" gives
  // two entries, the latest at the back.
  std::vector<ScriptedServer::Received> sent(const std::string& suffix) const {
    std::vector<ScriptedServer::Received> out;
    for (const auto& r : server->received()) {
      if (r.path.ends_with(suffix)) out.push_back(r);
    }
    return out;
  }
  std::vector<engine::LocalNotification> scheduled() { return platform().notifications().scheduled(); }

  std::mutex mutex;
  std::string initAnswer = "{}";
  // Declared last and so destroyed first, while the mutex and initAnswer that its handler uses
  // still exist.
  std::unique_ptr<ScriptedServer> server;
};

// The number 1 switches reminders on just as true does in the remove test. The answer has no
// "alert", so the text has to come from defaultTexts.
TEST_F(NotificationTest, recovery_without_texts_schedules_one_default_reminder_with_badge_1) {
  launch(R"({"result":"success","id":"abc","recovery":1})");
  EXPECT_TRUE(notification().is_recovery_push);
  EXPECT_TRUE(notification().is_initialized);
  // Attached after launch(), so events of the start itself stay out of the list compared below.
  testing::EventRecorder events(notification());
  const std::int64_t now = platform().clock().time();
  notification().set("charge", 600);

  ASSERT_EQ(scheduled().size(), 1u);
  const engine::LocalNotification n = scheduled()[0];
  EXPECT_EQ(n.fireAt, now + 600);
  EXPECT_EQ(n.options.badge, 1);
  // Which of the two default texts is taken is left open, so either one passes.
  EXPECT_TRUE(n.options.alert == Notification::defaultTexts[0] || n.options.alert == Notification::defaultTexts[1])
      << n.options.alert;
  // The virtual clock still reads midnight, so 600 seconds later is 00:10:00: "time" is the moment
  // of firing, not of the call.
  EXPECT_EQ(n.options.custom, (Json{{"name", "charge"}, {"time", "2026-01-01 00:10:00"}}));
  EXPECT_EQ(events.names(), std::vector<std::string>{"notifications-set-finish"});
  EXPECT_EQ(events.events()[0]["value"], "charge");
}

TEST_F(NotificationTest, a_second_set_leaves_one_reminder_firing_from_the_second_call) {
  launch(R"({"result":"success","id":"abc","recovery":1,"alert":{"charge":"满了！"}})");
  notification().set("charge", 600);
  // Milliseconds, so 100 seconds pass. Counted from the first call at T, the old reminder was due
  // at T+600 and the new one is due at T+100+900 = T+1000.
  headless().advance(100000);
  testing::EventRecorder events(notification());
  const std::int64_t second = platform().clock().time();
  notification().set("charge", 900);

  ASSERT_EQ(scheduled().size(), 1u);
  EXPECT_EQ(scheduled()[0].fireAt, second + 900);
  EXPECT_EQ(scheduled()[0].options.alert, "满了！") << "the server's text for the name";
  // Setting a name again goes through removal of its old reminder, which is why a remove event
  // precedes the set event.
  EXPECT_EQ(events.names(), (std::vector<std::string>{"notifications-remove-finish", "notifications-set-finish"}));

  // Due while the game runs: shown by the system's notification center, not scheduled any more.
  headless().advance(900 * 1000);
  EXPECT_TRUE(scheduled().empty());
  ASSERT_EQ(headless().backend().notificationBooks().shown().size(), 1u);
  EXPECT_EQ(headless().backend().notificationBooks().shown()[0].options.alert, "满了！");
}

TEST_F(NotificationTest, remove_cancels_and_with_nothing_scheduled_returns_minus_one_silently) {
  launch(R"({"result":"success","id":"abc","recovery":true})");
  testing::EventRecorder events(notification());
  // A return of -1 means there was nothing to cancel, 0 that a reminder was withdrawn.
  EXPECT_EQ(notification().remove("roulette"), -1);
  EXPECT_TRUE(events.names().empty());

  notification().set("roulette", 300);
  EXPECT_EQ(notification().remove("roulette"), 0);
  EXPECT_TRUE(scheduled().empty());
  EXPECT_EQ(notification().remove("roulette"), -1);
  // Three remove calls but one remove event: the two that returned -1 add nothing.
  EXPECT_EQ(events.names(), (std::vector<std::string>{"notifications-set-finish", "notifications-remove-finish"}));
}

TEST_F(NotificationTest, without_recovery_set_does_nothing) {
  // A missing "recovery" and an explicit false must both leave reminders off, each checked in a
  // fresh launch.
  for (const char* answer : {R"({"result":"success","id":"abc"})", R"({"result":"success","id":"abc","recovery":false})"}) {
    package::unloadAll();
    launch(answer);
    testing::EventRecorder events(notification());
    notification().set("charge", 600);
    EXPECT_TRUE(scheduled().empty()) << answer;
    EXPECT_TRUE(events.names().empty()) << answer;
  }
}

TEST_F(NotificationTest, the_id_is_kept_in_info_json_only_when_the_answer_has_one) {
  launch(R"({"result":"success","recovery":1})");
  // The first answer succeeds but brings no id, so nothing is written and the second launch again
  // has no id to send.
  EXPECT_FALSE(hasDocument("info.json"));
  package::unloadAll();
  launch(R"({"result":"success","id":"dev-7","tags":{"platform":"Android"}})");
  ASSERT_EQ(sent("notification/init.php").size(), 2u);
  for (const auto& r : sent("notification/init.php")) {
    EXPECT_EQ(testing::formField(r.body, "id"), "<absent>") << "no id known yet";
    EXPECT_EQ(testing::formField(r.body, "platform"), "Android");
    EXPECT_EQ(testing::formField(r.body, "app_ver"), "1");
  }
  EXPECT_EQ(*json::decode(document("info.json")),
            (Json{{"result", "success"}, {"id", "dev-7"}, {"tags", {{"platform", "Android"}}}}))
      << "the whole answer";

  package::unloadAll();
  // unloadAll() drops the loaded modules but leaves the documents, so this launch finds dev-7 in
  // info.json and sends it along.
  launch(R"({"result":"success","id":"dev-7"})");
  EXPECT_EQ(testing::formField(sent("notification/init.php").back().body, "id"), "dev-7");
}

TEST_F(NotificationTest, the_servers_tags_replace_the_push_tags) {
  launch(R"({"result":"success","id":"abc","tags":{"platform":"Android","language":"zh"}})");
  // The keys to delete are known only from the push/tags answer, so the requests cannot all leave
  // at once. The repeated settle() calls give each round its turn.
  for (int i = 0; i < 5; ++i) settle();
  ASSERT_EQ(sent("push/tags").size(), 1u);
  ASSERT_EQ(sent("push/delete_tags").size(), 1u);
  ASSERT_EQ(sent("push/send_tags").size(), 1u);
  // "platform" is deleted although it is sent again with a new value: the old set is cleared as a
  // whole, not merged with the server's.
  EXPECT_EQ(*json::decode(testing::formField(sent("push/delete_tags")[0].body, "keys")), (Json{"old", "platform"}));
  EXPECT_EQ(*json::decode(testing::formField(sent("push/send_tags")[0].body, "tags")),
            (Json{{"language", "zh"}, {"platform", "Android"}}));
  EXPECT_EQ(testing::formField(sent("push/register")[0].body, "app_key"), "5eb5a37e-b458-11e3-ac11-000c2940e62c");
}

TEST_F(NotificationTest, bad_fields_of_the_answer_and_of_info_json_are_ignored) {
  // Has to be in place before launch(), because init() reads it to find the id for its request.
  platform().storage().writeText("info.json", "{not json");
  launch(R"({"result":"success","id":"abc","tags":"x","recovery":1,"alert":{"charge":5,"roulette":"转吧"}})");
  EXPECT_EQ(testing::formField(sent("notification/init.php")[0].body, "id"), "<absent>") << "an unreadable info.json";
  EXPECT_EQ(notification().id, "abc");
  EXPECT_TRUE(sent("push/tags").empty()) << "tags that are not an object are left alone";
  // Filtering works per entry: the number under "charge" is dropped while the text under
  // "roulette" stays.
  EXPECT_EQ(notification().alert, (Json{{"roulette", "转吧"}}));
  notification().set("charge", 200);
  notification().set("roulette", 300);
  // "charge" is both set first and due first (200 against 300 seconds), so index 0 is "charge"
  // whether the list keeps call order or firing order.
  ASSERT_EQ(scheduled().size(), 2u);
  EXPECT_NE(scheduled()[0].options.alert, "5");
  EXPECT_EQ(scheduled()[1].options.alert, "转吧");
}

TEST_F(NotificationTest, a_damaged_info_json_gives_way_to_its_previous_copy) {
  platform().storage().writeText("info.json", "{not json");
  platform().storage().writeText("info.json.prev", R"({"result":"success","id":"kept"})");
  launch(R"({"result":"success","id":"kept"})");
  EXPECT_EQ(testing::formField(sent("notification/init.php")[0].body, "id"), "kept") << "the device keeps its id";
  EXPECT_EQ(field(*json::decode(document("info.json")), "id"), "kept");
}

TEST_F(NotificationTest, pushes_show_the_alert_their_data_asks_for) {
  launch(R"({"result":"success","id":"abc"})");
  // A null title stands for "no alert expected". Absent data still shows the push text under a
  // general title, whereas data with only an unknown key shows nothing.
  struct Case {
    Json data;
    const char* title;
    const char* message;
  } cases[] = {
      {Json{{"discount", 1}}, "Discount!", "八折优惠"},
      {Json{{"actionSelected", "id2"}}, "Button Pressed!", "ButtonID:id2"},
      {Json(), "OneSignal Message", "八折优惠"},
      {Json{{"other", 1}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    engine::PushMessage message{0, "八折优惠", c.data};
    platform().push().receive(message);
    std::vector<engine::AlertInfo> shown = headless().alerts();
    if (!c.title) {
      EXPECT_TRUE(shown.empty()) << c.data.dump();
      continue;
    }
    ASSERT_EQ(shown.size(), 1u) << c.data.dump();
    EXPECT_EQ(shown[0].title, c.title);
    EXPECT_EQ(shown[0].message, c.message);
    EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
    // Dismisses the alert through its single button. Left open, it would be counted with the next
    // case's and the size check would see 2.
    headless().answerAlert(1);
  }
}

TEST_F(NotificationTest, missing_settings_and_names_are_fatal) {
  struct Case {
    Json settings;
    const char* message;
  } cases[] = {
      {Json{{"google_product_number", "1"}}, "ERROR : one_signal_application_keyが設定されていません"},
      {Json{{"one_signal_application_key", "k"}}, "ERROR : google_product_numberが設定されていません"},
      {Json{{"one_signal_application_key", "k"}, {"google_product_number", 703322744261}},
       "ERROR : google_product_numberは文字列にして設定して下さい"},
  };
  for (const Case& c : cases) {
    package::unloadAll();
    // The inner catch compares the message and throws again, so the outer check still sees the
    // exception and its type. Without the rethrow each case would fail as "nothing thrown".
    EXPECT_THROW(
        {
          try {
            notification().init(c.settings);
          } catch (const testing::FatalError& e) {
            EXPECT_STREQ(e.what(), c.message);
            throw;
          }
        },
        testing::FatalError);
  }
  // No init() has succeeded in this test, so reminders were never switched on; an empty name is
  // fatal all the same instead of being passed over silently.
  EXPECT_THROW(notification().set("", 10), testing::FatalError);
  EXPECT_THROW(notification().remove(""), testing::FatalError);
}

TEST_F(NotificationTest, reminders_still_pending_at_the_end_are_handed_to_the_system) {
  launch(R"({"result":"success","id":"abc","recovery":1})");
  notification().set("charge", 600);
  notification().set("roulette", 300);
  const auto& books = headless().backend().notificationBooks();
  ASSERT_EQ(books.opened().size(), 1u) << "the start withdrew the last launch's reminders";
  // Closing the notification center is what hands the pending reminders over, as at the end of the
  // program.
  platform().notifications().close();
  ASSERT_EQ(books.handedOver().size(), 2u);
  // "charge" was set first but is due at 600 seconds against 300 for "roulette", so the order
  // follows the due time, not the calls.
  EXPECT_EQ(books.handedOver()[0].options.custom["name"], "roulette") << "soonest first";
  // A delay still to run, not a clock time. It is the full 600 because no virtual time has passed
  // since set().
  EXPECT_EQ(books.handedOver()[1].seconds, 600);
}

}  // namespace
}  // namespace velmora::game
