#include "game/module/network.h"

#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/plugin/ads.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <future>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

class NetworkTest : public testing::GameTest {
 protected:
  // Lets the virtual clock run in steps, delivering the answers of real HTTP between them.
  void run(std::int64_t ms, std::int64_t step = 50) {
    // settle() comes before each step so that an answer already on its way is handled before time
    // moves on; otherwise the clock could run past a time-out while the real server is still
    // replying.
    for (std::int64_t t = 0; t < ms; t += step) {
      settle();
      headless().advance(step);
    }
    settle();
  }
  std::vector<NetworkEvent> heard;
  NetworkListener listener = [this](const NetworkEvent& event) { heard.push_back(event); };
};

TEST_F(NetworkTest, server_errors_are_retried_every_six_seconds_until_a_200) {
  ScriptedServer server([](const ScriptedServer::Received&, int index) {
    // The index counts from 0, so sends 0 to 3 fail and the fifth succeeds. Four waits of 6000 ms
    // put that fifth send at 24000: after 23900 nothing is heard, and after another 1000 the
    // answer is in.
    return index < 4 ? ScriptedServer::Answer{500, R"({"result":"error"})"} : ScriptedServer::Answer{200, R"({"n":5})"};
  });
  fnetwork().request(server.url() + "user/init.php", "POST", listener, Json{{"uid", "1"}});
  run(23900);
  EXPECT_TRUE(heard.empty()) << "four waits of six seconds are not over yet";
  run(1000);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].status, 200);
  EXPECT_EQ(heard[0].response, R"({"n":5})");
  EXPECT_EQ(server.received().size(), 5u);
  run(60000);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_TRUE(platform().alerts().pending().empty());
  EXPECT_EQ(fnetwork().active(), 0u);
}

TEST_F(NetworkTest, a_server_that_always_fails_gets_ten_sends_then_the_alert) {
  ScriptedServer server([](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{503, "busy"}; });
  fnetwork().request(server.url() + "x.php", "POST", listener, Json::object());
  // Ten sends have nine waits between them, 54 seconds at six seconds each, so two minutes cover
  // the sequence and would reveal an eleventh send.
  run(120000, 500);
  EXPECT_EQ(server.received().size(), 10u);
  EXPECT_TRUE(heard.empty());
  auto alerts = platform().alerts().pending();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "通信错误");
  EXPECT_EQ(alerts[0].message, "请在信号好的环境下重新尝试。");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(fnetwork().sent().size(), 10u);
}

TEST_F(NetworkTest, no_connection_is_retried_quickly_a_hundred_times) {
  // A port nobody listens on: every send ends without an HTTP status.
  std::string url;
  {
    ScriptedServer gone([](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{}; });
    // The address is copied out before the closing brace destroys the server and gives up its
    // port.
    url = gone.url();
  }
  fnetwork().request(url + "x.php", "POST", listener, Json::object());
  // With the six-second wait of an HTTP error just three sends, at 0, 6 and 12 seconds, would fit
  // in here, so a hundred prove a much shorter wait.
  run(15000, 50);
  EXPECT_EQ(fnetwork().sent().size(), 100u);
  EXPECT_EQ(platform().alerts().pending().size(), 1u);
  EXPECT_TRUE(heard.empty());
}

TEST_F(NetworkTest, the_body_reaches_the_server_exactly_as_built) {
  ScriptedServer server([](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{}; });
  fnetwork().request(server.url() + "user/register.php", "POST", listener,
                     Json{{"app_ver", 1}, {"note", "a\nb"}, {"skipped", nullptr}, {"platform", "Android"}});
  settle();
  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  const std::string& body = got[0].body;
  // The boundary differs per request, so it is taken from the Content-Type that arrived; 9 is the
  // length of the text searched for.
  std::string boundary = got[0].contentType.substr(got[0].contentType.find("boundary=") + 9);
  EXPECT_EQ(got[0].contentType, "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(got[0].contentLength, std::to_string(body.size()));
  EXPECT_EQ(got[0].mimeVersion, "1.0");
  EXPECT_EQ(body.substr(0, 4), "\r\n\r\n");
  EXPECT_EQ(testing::formField(body, "app_ver"), "1");
  EXPECT_EQ(testing::formField(body, "note"), "a\r\nb") << "a single line feed arrives as CR LF";
  EXPECT_EQ(testing::formField(body, "skipped"), "<absent>");
  // The closing line is the boundary plus six characters: two dashes before it, two after, and CR
  // LF.
  EXPECT_EQ(body.substr(body.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
  ASSERT_EQ(heard.size(), 1u);
}

TEST_F(NetworkTest, hints_run_after_the_listener) {
  ads().ready = true;
  ScriptedServer server([](const ScriptedServer::Received&, int) {
    return ScriptedServer::Answer{200, R"({"result":"success","ads_type":"interstitial"})"};
  });
  // Starts as true so that the test also fails if the listener never runs.
  bool adWhenHeard = true;
  fnetwork().request(server.url() + "a.php", "POST",
                     [&](const NetworkEvent&) { adWhenHeard = ads().showing_ads.contains("interstitial"); },
                     Json::object());
  settle();
  EXPECT_FALSE(adWhenHeard);
  EXPECT_TRUE(ads().showing_ads.contains("interstitial"));
}

TEST_F(NetworkTest, forced_logout_suppresses_the_hints_and_non_json_still_reaches_the_caller) {
  ads().ready = true;
  ScriptedServer server([](const ScriptedServer::Received& got, int) {
    if (got.path == "/logout.php") {
      return ScriptedServer::Answer{200, R"({"forced_logout":true,"ads_type":"interstitial"})"};
    }
    return ScriptedServer::Answer{200, "<html>"};
  });
  fnetwork().request(server.url() + "logout.php", "POST", listener, Json::object());
  fnetwork().request(server.url() + "page.php", "POST", listener, Json::object());
  settle();
  // Both answers reach the listener, the logout and the text that is not JSON; the logout loses
  // just its ad hint.
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_FALSE(ads().showing_ads.contains("interstitial"));
}

TEST_F(NetworkTest, a_send_without_answer_is_a_failed_attempt_retried_then_given_up_in_one_place) {
  // The server holds every answer until the test lets go, long after the virtual time-outs.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  ScriptedServer server([released](const ScriptedServer::Received&, int) {
    released.wait();
    return ScriptedServer::Answer{};
  });
  // An assertion that returns early still lets the held answers go, or the server's stop would
  // wait on them for good.
  struct LetGo {
    std::shared_ptr<std::promise<void>> promise;
    ~LetGo() {
      try {
        promise->set_value();
      } catch (const std::future_error&) {
      }
    }
  } letGo{release};
  std::vector<RequestFailure> failures;
  fnetwork().request(server.url() + "slow.php", "POST", listener, Json::object(),
                     [&](RequestFailure why) { failures.push_back(why); });
  headless().advance(29900);
  EXPECT_EQ(fnetwork().sent().size(), 1u);
  headless().advance(200 + Network::timeoutWaitMs);
  EXPECT_EQ(fnetwork().sent().size(), 2u) << "a time-out is retried like any failed attempt";
  headless().advance(2 * (Network::sendTimeoutMs + Network::timeoutWaitMs));
  EXPECT_EQ(fnetwork().sent().size(), static_cast<std::size_t>(Network::timeoutAttempts));
  EXPECT_EQ(fnetwork().active(), 0u);
  auto alerts = platform().alerts().pending();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "通信错误");
  EXPECT_TRUE(failures.empty()) << "the caller hears of it once the player has read the dialog";
  platform().alerts().answer(alerts[0].handle, 1);
  EXPECT_EQ(failures, std::vector<RequestFailure>{RequestFailure::timeout});
  release->set_value();
  settle();
  headless().advance(100);
  EXPECT_TRUE(heard.empty()) << "late answers of cancelled sends reach nobody";
}

TEST_F(NetworkTest, an_unusable_answer_fails_at_once_and_requests_giving_up_together_share_one_dialog) {
  ScriptedServer server([](const ScriptedServer::Received& got, int) {
    return got.path == "/bad.php" ? ScriptedServer::Answer{200, "null"} : ScriptedServer::Answer{503, "busy"};
  });
  std::vector<std::string> failed;
  showModal();
  fnetwork().ask(server.url() + "bad.php", "POST", [](const NetworkEvent& event) { return event.response != "null"; },
                 Json::object(), [&](RequestFailure why) { failed.push_back(failureName(why)); });
  fnetwork().request(server.url() + "busy.php", "POST", listener, Json::object(),
                     [&](RequestFailure why) { failed.push_back(failureName(why)); });
  run(1000);
  EXPECT_EQ(server.received().size(), 2u) << "an answer that came is not asked again";
  ASSERT_EQ(platform().alerts().pending().size(), 1u);
  headless().advance(500);
  EXPECT_FALSE(modalShown()) << "a request that gives up takes the busy modal down";
  run(60000, 500);
  ASSERT_EQ(platform().alerts().pending().size(), 1u) << "one dialog for both";
  platform().alerts().answer(platform().alerts().pending()[0].handle, 1);
  EXPECT_EQ(failed, (std::vector<std::string>{"unusable answer", "server error"}));
  EXPECT_TRUE(heard.empty());
}

TEST_F(NetworkTest, a_request_needs_a_listener) {
  EXPECT_THROW(fnetwork().request("http://127.0.0.1:1/", "POST", nullptr, Json::object()), testing::FatalError);
}

// A caller waiting behind the busy modal learns that its request is over without an answer, once,
// when the player has closed the dialog; an answered request never hears it.
TEST_F(NetworkTest, the_failure_handler_runs_once_for_a_request_that_ends_without_an_answer) {
  ScriptedServer server([](const ScriptedServer::Received& got, int) {
    return got.path.find("fails") != std::string::npos ? ScriptedServer::Answer{503, "busy"} : ScriptedServer::Answer{};
  });
  int fails = 0, answered = 0;
  fnetwork().request(server.url() + "fails.php", "POST", listener, Json::object(), [&](RequestFailure) { ++fails; });
  fnetwork().request(server.url() + "ok.php", "POST", listener, Json::object(), [&](RequestFailure) { ++answered; });
  run(120000, 500);
  ASSERT_EQ(platform().alerts().pending().size(), 1u);
  platform().alerts().answer(platform().alerts().pending()[0].handle, 1);
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace velmora::game
