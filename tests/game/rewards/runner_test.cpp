// Both screens as QA drives them: velmora-headless fed JSON lines against a real velmora-server,
// a player past the tutorial earning the review reward on the charge screen and claiming the shop's
// offer from the home screen.
#include "support/ads_player.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velmora::game {
namespace {

// Plays the game purely from outside: each step is a JSON line sent to a child process, and the
// checks read the JSON it answers. Setup runs the game twice on one documents directory, first to
// get a player record written, then, with that record edited, to start past the tutorial; the
// tests talk to the second process. Timed effects are waited for with advance commands, not real
// sleeps.
class RunnerRewardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documents = dir.path() / "documents";
    {
      testing::DriverProcess first(VELMORA_HEADLESS_BINARY, args());
      settle(first);
      first.send(R"({"cmd":"quit"})");
      // The first process must have ended before its record is edited, or it could still write
      // over the change. If this check fails, runner stays null; googletest calls TearDown even
      // then, hence its early return.
      ASSERT_EQ(first.wait(), 0);
    }
    std::ifstream in(documents / "playerInfo.txt");
    Json record = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    record["prologue"] = 1;
    record["tutorial"] = 3;
    record["storyPhase"] = 2;
    record["level"] = 2;
    // The temporary stream is closed at the end of this statement, so the whole record is written
    // before the second process starts.
    std::ofstream(documents / "playerInfo.txt") << record.dump();
    runner = std::make_unique<testing::DriverProcess>(VELMORA_HEADLESS_BINARY, args());
    settle(*runner);
    // The once-a-day share offer is declined.
    while (!runner->send(R"({"cmd":"alerts"})")["alerts"].empty()) runner->send(R"({"cmd":"answer","button":2})");
  }
  void TearDown() override {
    if (!runner) return;
    runner->send(R"({"cmd":"quit"})");
    runner->wait();
  }
  std::vector<std::string> args() const {
    return {"--server", server.baseUrl(), "--documents", documents.string(), "--resources", VELMORA_RESOURCE_DIR};
  }
  // Six rounds give 1800 ms of game time. Idle and time alternate because an answer can start
  // something timed, which can in turn send another request.
  static void settle(testing::DriverProcess& driver) {
    for (int i = 0; i < 6; ++i) {
      driver.send(R"({"cmd":"idle"})");
      driver.send(R"({"cmd":"advance","ms":300})");
    }
  }
  Json send(const std::string& line) { return runner->send(line); }
  Json state() { return send(R"({"cmd":"state"})")["state"]; }
  // Compares the whole URL, so a query string after the path would not match. A repeated request
  // is listed again, which lets the tests insist on exactly one.
  std::vector<std::string> urlsTo(const std::string& path) {
    std::vector<std::string> out;
    Json answer = send(R"({"cmd":"requests"})");
    for (const Json& request : answer["requests"]) {
      if (request["url"] == server.baseUrl() + path) out.push_back(request["url"]);
    }
    return out;
  }

  // Members are destroyed in reverse order: the driver goes before the directory and the server it
  // uses.
  testing::ServerProcess server;
  testing::TempDir dir;
  std::filesystem::path documents;
  std::unique_ptr<testing::DriverProcess> runner;
};

TEST_F(RunnerRewardsTest, the_review_reward_is_earned_on_the_charge_screen) {
  ASSERT_EQ(state()["scene"], "Controller.play");
  ASSERT_EQ(send(R"({"cmd":"tap","value":"charge"})")["ok"], true);
  settle(*runner);
  testing::closeHouseAds(*runner);  // the interstitial a new screen may bring
  ASSERT_EQ(send(R"({"cmd":"tap","value":"review"})")["ok"], true);  // the limit button's review side
  // Both taps carry the value "review", so the prompt needs time to come up before the second one
  // is meant for it.
  send(R"({"cmd":"advance","ms":400})");
  ASSERT_EQ(send(R"({"cmd":"tap","value":"review"})")["ok"], true);  // the prompt's store area
  EXPECT_EQ(send(R"({"cmd":"urls"})")["urls"], Json::array({server.baseUrl() + "sc.php"}));
  send(R"({"cmd":"suspend"})");
  send(R"({"cmd":"advance","ms":12000})");
  send(R"({"cmd":"resume"})");
  Json alerts = send(R"({"cmd":"alerts"})")["alerts"];
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["message"], "图标上限增加了。");
  Json record = state()["playerInfoData"];
  EXPECT_EQ(record["potionLimit"], 25);
  EXPECT_EQ(record["review"], 1);
}

TEST_F(RunnerRewardsTest, the_shops_offer_is_claimed_from_the_home_screen_and_back_leaves) {
  ASSERT_EQ(send(R"({"cmd":"tap","value":"shop"})")["ok"], true);
  EXPECT_EQ(state()["overlay"], "Controller.shop");
  send(R"({"cmd":"advance","ms":300})");
  settle(*runner);
  EXPECT_EQ(urlsTo("store/list.php").size(), 1u);
  EXPECT_EQ(state()["modal"], false);
  ASSERT_EQ(send(R"({"cmd":"tap","value":"reward"})")["ok"], true);
  settle(*runner);
  EXPECT_EQ(urlsTo("incentive/reward.php").size(), 1u);
  EXPECT_EQ(state()["userInfoData"]["item"], 4);
  ASSERT_EQ(send(R"({"cmd":"tap","value":"back"})")["ok"], true);
  // Checked without advancing time: the tap itself clears the overlay's name.
  EXPECT_EQ(state()["overlay"], "");
  EXPECT_EQ(state()["missing_scenes"], Json::array());
}

}  // namespace
}  // namespace velmora::game
