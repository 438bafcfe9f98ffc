// Analytics as the device sends it to a real velmora-server: events wait in a queue document,
// leave in batches with an id, a batch sent again after a lost answer is stored once, the server
// away for a minute loses nothing, and the bound drops the oldest.
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/plugin/analytics.h"
#include "support/game_fixture.h"

#include <velmora/engine/headless.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

namespace velmora::game {
namespace {

// A loopback port nobody listens on: connections to it are refused at once.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

class AnalyticsBatchTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    server_ = std::make_unique<testing::ServerProcess>();
    mainConfig().urlBase = server_->baseUrl();
    user_model().registerUser();
    settle();
    ASSERT_FALSE(field(userInfoData(), "id").is_null()) << "registered with the server";
  }
  // Events of that name the server stored, from its /metrics.
  int stored(const std::string& name) {
    // /metrics lives at the server's root, outside the game's base path.
    const std::string root = server_->baseUrl().substr(0, server_->baseUrl().find("/side/"));
    std::string body;
    platform().network().request(engine::HttpRequest{.method = "GET", .url = root + "/metrics"},
                                 [&body](const engine::HttpResponse& answer) { body = answer.body; });
    settle();
    const std::string key = "velmora_analytics_events_total{name=\"" + name + "\"} ";
    const std::size_t at = body.find(key);
    return at == std::string::npos ? 0 : std::stoi(body.substr(at + key.size()));
  }
  void log(const std::string& name, int n) {
    for (int i = 0; i < n; ++i) analytics().logEvent(name, Json{{"i", i}});
  }
  // Advances the game's clock in steps, handing the server's answers over between them.
  void play(int ms) {
    for (int t = 0; t < ms; t += 500) {
      headless().advance(500);
      settle();
    }
  }
  std::unique_ptr<testing::ServerProcess> server_;
};

TEST_F(AnalyticsBatchTest, events_leave_in_batches_when_full_and_on_the_timer) {
  log("batched", 120);
  settle();
  EXPECT_EQ(analytics().batchesSent(), 2u) << "two full batches at once";
  EXPECT_EQ(analytics().posted(), 100u);
  EXPECT_EQ(analytics().queued(), 20u);
  play(Analytics::flushDelayMs);
  EXPECT_EQ(analytics().batchesSent(), 3u) << "the rest when the delay is up";
  EXPECT_EQ(analytics().queued(), 0u);
  EXPECT_EQ(stored("batched"), 120);
  EXPECT_FALSE(hasDocument(Analytics::batchDocument)) << "a batch the server took is gone";
  EXPECT_EQ(analytics().events().size(), 120u) << "every event is still listed";
}

TEST_F(AnalyticsBatchTest, a_batch_sent_again_after_a_lost_answer_is_stored_once) {
  log("resent", Analytics::batchSize);
  // The batch is on its way; the process dies before the answer arrives.
  ASSERT_TRUE(hasDocument(Analytics::batchDocument));
  const std::string inFlight = document(Analytics::batchDocument);
  settle();
  ASSERT_EQ(stored("resent"), 50);
  platform().storage().writeText(Analytics::batchDocument, inFlight);
  // The next launch finds the batch and sends it again, under the same id.
  Analytics next;
  next.flush();
  settle();
  EXPECT_EQ(next.posted(), 50u) << "the server answered success";
  EXPECT_EQ(next.queued(), 0u);
  EXPECT_EQ(stored("resent"), 50) << "but stored nothing twice";
}

TEST_F(AnalyticsBatchTest, events_logged_before_a_kill_are_sent_by_the_next_launch) {
  {
    Analytics killed;
    for (int i = 0; i < 7; ++i) killed.logEvent("survivor", Json{{"i", i}});
    EXPECT_EQ(killed.batchesSent(), 0u) << "waiting for the timer";
  }  // killed: gone without a word; nothing but the documents is left
  // The next launch reads them.
  Analytics next;
  next.logEvent("after-restart");
  EXPECT_EQ(next.queued(), 8u);
  play(Analytics::flushDelayMs);
  EXPECT_EQ(stored("survivor"), 7);
  EXPECT_EQ(stored("after-restart"), 1);
}

TEST_F(AnalyticsBatchTest, the_server_away_for_a_minute_loses_nothing) {
  const std::string server = mainConfig().urlBase;
  mainConfig().urlBase = "http://127.0.0.1:" + std::to_string(closedPort()) + "/side/velmora/";
  log("patient", 70);
  play(60000);
  EXPECT_GT(analytics().batchesSent(), 3u) << "tried again and again";
  EXPECT_LT(analytics().batchesSent(), 15u) << "backing off, not hammering";
  EXPECT_EQ(analytics().posted(), 0u);
  EXPECT_EQ(analytics().dropped(), 0u);
  mainConfig().urlBase = server;
  play(Analytics::maxRetryMs + Analytics::flushDelayMs);
  EXPECT_EQ(analytics().posted(), 70u);
  EXPECT_EQ(analytics().dropped(), 0u);
  EXPECT_EQ(stored("patient"), 70);
}

TEST_F(AnalyticsBatchTest, past_the_bound_the_oldest_events_are_dropped) {
  mainConfig().urlBase.clear();  // nothing leaves the device
  const int extra = 5;
  for (int i = 0; i < static_cast<int>(Analytics::queueLimit) + extra; ++i) {
    analytics().logEvent("bounded", Json{{"i", i}});
  }
  EXPECT_EQ(analytics().queued(), Analytics::queueLimit);
  EXPECT_EQ(analytics().dropped(), static_cast<std::size_t>(extra));
  // What a next launch finds: the newest events, the oldest first.
  Analytics next;
  next.flush();
  EXPECT_EQ(next.queued(), Analytics::queueLimit);
  std::istringstream lines(document(Analytics::queueDocument));
  std::string first;
  std::getline(lines, first);
  std::optional<Json> oldest = json::decode(first);
  ASSERT_TRUE(oldest);
  EXPECT_EQ((*oldest)["params"]["i"], extra);
}

}  // namespace
}  // namespace velmora::game
