// Several servers on one PostgreSQL database: a push written through one instance reaches a poll
// held on another at once (LISTEN/NOTIFY), also after the listening connection was dropped, and an
// instance tells the load balancer it is not ready while its database is gone.
#include "server/http/auth.h"
#include "server/rules/push.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace velmora::server::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A server that only had its store's 2 s safety look would answer a poll after up to 2 s: these
// bounds hold only when the notification wakes the instance holding the poll.
constexpr milliseconds kAtOnce{1000};

class TwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    appKey = randomHex(18);
    GameConfig config = GameConfig::fromJson(json{{"push", {{"app_key", appKey}}}});
    a = std::make_unique<TestServer>(Backend::postgres, config);
    b = std::make_unique<TestServer>(Backend::postgres, config);
    // The operator's side on instance A's store, as `velmora-server push` writes from its own process.
    sender = std::make_unique<Push>(a->store(), appKey, [] { return std::int64_t{1'767'225'600}; });
    json r = a->post("push/register", {{"app_key", appKey}, {"platform", "Android"}}).body;
    device = {{"push_id", r.value("push_id", "")}, {"push_token", r.value("push_token", "")}};
  }

  // Holds a poll on instance B, sends one message through A, and returns how long the poll took
  // to get it (failing the test when it got something else).
  milliseconds sendAndTime(const std::string &text, std::int64_t &ack) {
    Fields poll = device;
    poll.emplace_back("ack", std::to_string(ack));
    poll.emplace_back("wait_ms", "10000");
    auto held = std::async(std::launch::async, [&, poll] { return b->post("push/poll", poll).body; });
    std::this_thread::sleep_for(milliseconds(50));  // a real poll, held before the send
    auto sent = steady_clock::now();
    EXPECT_EQ(sender->send(text, nullptr, PushTarget{{}, device[0].second}), 1);
    json answer = held.get();
    auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - sent);
    EXPECT_EQ(answer["messages"].size(), 1u) << answer;
    if (answer["messages"].empty()) return took;
    EXPECT_EQ(answer["messages"][0]["message"], text);
    ack = answer["messages"][0]["id"].get<std::int64_t>();
    return took;
  }

  // Ends the backends that listen for this process's servers, as a restart of a connection
  // pooler or an operator's pg_terminate_backend would.
  int dropListeners() {
    PGconn *admin = PQconnectdb(sharedPostgresUrl().c_str());
    std::string name = "velmora-push-listener-" + std::to_string(::getpid());
    const char *values[] = {name.c_str()};
    PGresult *r = PQexecParams(admin,
                               "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                               1, nullptr, values, nullptr, nullptr, 0);
    int n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
    PQclear(r);
    PQfinish(admin);
    return n;
  }

  std::string appKey;
  std::unique_ptr<TestServer> a, b;
  std::unique_ptr<Push> sender;
  Fields device;
};

TEST_F(TwoInstances, APushWrittenThroughOneInstanceReachesAPollHeldOnTheOtherAtOnce) {
  std::int64_t ack = 0;
  std::vector<milliseconds> took;
  for (int i = 0; i < 5; ++i) took.push_back(sendAndTime("第" + std::to_string(i) + "条", ack));
  std::sort(took.begin(), took.end());
  for (milliseconds t : took) EXPECT_LT(t, kAtOnce);
  std::cout << "push from A to a poll on B: median " << took[2].count() << " ms, slowest " << took.back().count()
            << " ms\n";
}

TEST_F(TwoInstances, ADroppedListenConnectionComesBackAndNothingIsMissed) {
  std::int64_t ack = 0;
  sendAndTime("之前", ack);  // both instances listen by now (B holds polls; A's listener started too)
  ASSERT_GE(dropListeners(), 1);
  // Sent while B may still be without its listener: the message is in the store, and B looks
  // again as soon as it listens again.
  EXPECT_LT(sendAndTime("断开时", ack), milliseconds(3000));
  // And from then on the notification wakes B as before.
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_LT(sendAndTime("之后", ack), kAtOnce);
}

TEST(Readiness, FalseWhilePostgresIsStoppedAndTrueWhenItReturns) {
  PostgresCluster cluster;
  TestServer server(Backend::postgres, TestServerSetup{.options = {}, .routes = {}, .databaseUrl = cluster.url()});
  auto ready = [&] { return server.get("/healthz/ready"); };

  EXPECT_EQ(ready().status, 200);
  EXPECT_EQ(ready().body, (json{{"status", "ready"}}));
  EXPECT_EQ(server.get("/healthz/live").status, 200);
  Player before = server.registerPlayer();
  auto init = [&](const Player &p) {
    return server.post("user/init.php", server.withSession(p, {{"app_ver", "1"}, {"platform", "Android"}}));
  };
  EXPECT_EQ(init(before).body["type"], "init");

  cluster.stop();
  Reply down = ready();
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body, (json{{"status", "not ready"}, {"reason", "database unavailable"}}));
  EXPECT_EQ(server.get("/healthz/live").body, (json{{"status", "live"}})) << "alive all the same";

  cluster.start();
  // Every connection the pool held died with the database: the first request after it returns
  // already gets a new one, and so do the players.
  EXPECT_EQ(ready().status, 200);
  for (int i = 0; i < 10; ++i) EXPECT_NO_THROW(server.registerPlayer()) << i;
  for (int i = 0; i < 10; ++i) {  // the launch's init reads through connections of their own
    Reply again = init(before);
    EXPECT_EQ(again.status, 200) << again.raw;
    EXPECT_EQ(again.body["type"], "init") << again.raw;
  }
}

}  // namespace
}  // namespace velmora::server::test
