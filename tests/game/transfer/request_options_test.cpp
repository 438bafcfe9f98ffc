// The request layer's two options the transfer code's requests use: a 4xx refusal reaches the
// caller at once (a refusal with its reason is no fault to retry), while 5xx is retried as always;
// a quiet request that gives up says nothing to the player and leaves the busy modal alone.
#include "game/module/library.h"
#include "game/module/network.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

class RequestOptionsTest : public testing::GameTest {
 protected:
  void run(std::int64_t ms, std::int64_t step = 50) {
    for (std::int64_t t = 0; t < ms; t += step) {
      settle();
      headless().advance(step);
    }
    settle();
  }
  std::vector<NetworkEvent> heard;
  AnswerCheck check = [this](const NetworkEvent& event) {
    heard.push_back(event);
    return true;
  };
};

TEST_F(RequestOptionsTest, a_refusal_reaches_the_caller_at_once_and_a_server_error_is_retried) {
  struct Case {
    int status;
    std::size_t sends;  // within 7 s
    std::size_t heard;
  } cases[] = {{400, 1, 1}, {401, 1, 1}, {404, 1, 1}, {409, 1, 1}, {410, 1, 1}, {429, 1, 1}, {500, 2, 0}, {503, 2, 0}};
  for (const Case& c : cases) {
    heard.clear();
    ScriptedServer server([&](const ScriptedServer::Received&, int) {
      return ScriptedServer::Answer{c.status, R"({"result":"error","reason":"why"})"};
    });
    fnetwork().ask(server.url() + "transfer/redeem.php", "POST", check, Json::object(), {},
                   RequestOptions{.refusalsAnswer = true});
    run(7000, 100);
    EXPECT_EQ(server.received().size(), c.sends) << c.status;
    ASSERT_EQ(heard.size(), c.heard) << c.status;
    if (c.heard) {
      EXPECT_EQ(heard[0].status, c.status);
      EXPECT_EQ(heard[0].response, R"({"result":"error","reason":"why"})");
    }
    run(70000, 1000);  // the 5xx cases give up
    while (!platform().alerts().pending().empty()) platform().alerts().answer(platform().alerts().pending()[0].handle, 1);
  }
}

TEST_F(RequestOptionsTest, a_quiet_request_that_gives_up_tells_only_its_failure_listener) {
  std::string url;
  {
    ScriptedServer gone([](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{}; });
    url = gone.url();
  }
  showModal();
  std::vector<RequestFailure> failures;
  fnetwork().ask(url + "transfer/save.php", "POST", check, Json::object(),
                 [&](RequestFailure why) { failures.push_back(why); }, RequestOptions{.quiet = true});
  run(15000, 50);
  EXPECT_EQ(fnetwork().sent().size(), 100u);
  EXPECT_EQ(failures, std::vector<RequestFailure>{RequestFailure::noStatus});
  EXPECT_TRUE(platform().alerts().pending().empty()) << "no 通信错误 for work the player did not ask for";
  EXPECT_TRUE(modalShown()) << "the busy modal belongs to what the player is waiting for";
}

}  // namespace
}  // namespace velmora::game
