// The start scene against a server that fails in every way a server can: each fault leaves the
// player on the launch picture with "通信错误", and once the server is healthy again "OK" brings
// the game to the home screen. Bad credentials never replace good ones, and an init answered
// "unauthorized" twice registers anew while the progress on the device and the old credentials
// stay and the player is told; a single or forged refusal keeps the account.
#include "resilience_fixture.h"

#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/json.h"
#include "game/module/library.h"
#include "game/module/sceneflow.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::Fault;

constexpr const char* kHome = "Controller.play";
constexpr const char* kFailure = "通信错误请在信号好的环境下重新尝试。";

std::string profileWith(const std::string& uid, const std::string& token) {
  return R"({"result":"success","type":"init","profile":{"uid":)" + uid + R"(,"token":)" + token + R"(,"item":3}})";
}

const Fault kStartFaults[] = {
    {Fault::body, 200, "oops", "not JSON"},
    {Fault::body, 200, "", "empty"},
    {Fault::body, 200, "null", "null"},
    {Fault::body, 200, "[1,2]", "an array"},
    {Fault::body, 200, R"({"result":"success","type":"register"})", "no profile"},
    {Fault::body, 200, profileWith(R"("-1")", R"("t")"), "uid -1"},
    {Fault::body, 200, profileWith(R"("")", R"("t")"), "empty uid"},
    {Fault::body, 200, profileWith(std::string(400, '7'), R"("t")"), "400 digits"},
    {Fault::body, 200, profileWith("12", R"("")"), "empty token"},
    {Fault::body, 200, profileWith("12", "5"), "a number for a token"},
    {Fault::status, 500, "", "500"},
    {Fault::status, 503, "", "503"},
    {Fault::hang, 0, "", "no answer"},
};

class StartRecoveryTest : public testing::ResilienceTest, public ::testing::WithParamInterface<Fault> {
 protected:
  // Registers once on a healthy server: the documents then hold a good session.
  Json firstStart() {
    launch();
    EXPECT_TRUE(runUntil([this] { return onScene(kHome); }));
    close();
    return *json::decode(document("userInfo.txt"));
  }
  // The fault is up: the start scene waits with the dialog, for a hang after the time-outs.
  void expectStuckWithTheDialog() {
    ASSERT_TRUE(waitForTheDialog(GetParam())) << GetParam().name;
    EXPECT_EQ(alertText(), kFailure);
    EXPECT_TRUE(onScene("Controller.start"));
    EXPECT_FALSE(modalShown()) << "a request that gave up takes the busy modal down";
  }
  void expectHomeOnceHealthy() {
    server_->heal();
    ASSERT_TRUE(answer(1));
    EXPECT_TRUE(runUntil([this] { return onScene(kHome); })) << GetParam().name;
    EXPECT_TRUE(alertText().empty());
  }
};

TEST_P(StartRecoveryTest, a_first_start_recovers_to_the_home_screen) {
  server_->arm("user/register.php", GetParam());
  launch();
  expectStuckWithTheDialog();
  EXPECT_TRUE(document("userInfo.txt").empty()) << "nothing from a failed answer is kept";
  expectHomeOnceHealthy();
  EXPECT_TRUE(UserModel::hasCredentials(*json::decode(document("userInfo.txt"))));
}

TEST_P(StartRecoveryTest, a_later_start_recovers_and_keeps_its_credentials) {
  Json good = firstStart();
  const std::string saved = document("userInfo.txt");
  server_->arm("user/init.php", GetParam());
  launch();
  expectStuckWithTheDialog();
  EXPECT_EQ(document("userInfo.txt"), saved) << "bad credentials never overwrite good ones";
  expectHomeOnceHealthy();
  EXPECT_EQ(userInfoData()["id"], good["uid"]);
  EXPECT_EQ(userInfoData()["token"], good["token"]);
}

INSTANTIATE_TEST_SUITE_P(Faults, StartRecoveryTest, ::testing::ValuesIn(kStartFaults), testing::faultTestName);

class SessionTest : public testing::ResilienceTest {};

TEST_F(SessionTest, an_unauthorized_init_registers_anew_and_keeps_the_progress) {
  launch();
  ASSERT_TRUE(runUntil([this] { return onScene(kHome); }));
  const Json before = userInfoData();
  playerInfoData()["level"] = 6;
  playerInfoData()["storyPhase"] = 6;
  playerInfo().save();
  close();
  // A token the server does not know (a restored database, a token changed elsewhere).
  Json cached = *json::decode(document("userInfo.txt"));
  cached["token"] = "0123456789abcdef0123456789abcdef";
  writeDocument("userInfo.txt", json::encode(cached));

  launch();
  ASSERT_TRUE(runUntil([this] { return onScene(kHome) && !alertText().empty(); }))
      << sceneflow().getCurrentSceneName() << alertText();
  // The old account's potions stay behind: the player hears of it.
  EXPECT_NE(alertText().find(UserModel::newAccountMessage), std::string::npos) << alertText();
  EXPECT_NE(alertText().find("3个道具"), std::string::npos) << alertText();
  EXPECT_TRUE(answer(1));
  EXPECT_NE(userInfoData()["id"], before["id"]) << "a new account";
  EXPECT_EQ(userInfoData()["item"], 3) << "the server starts it with its start items";
  EXPECT_EQ(playerInfoData()["level"], 6);
  EXPECT_EQ(playerInfoData()["storyPhase"], 6);
  Json now = *json::decode(document("userInfo.txt"));
  EXPECT_EQ(now["uid"], userInfoData()["id"]);
  // The old credentials are kept beside the new ones.
  Json superseded = *json::decode(document(UserModel::supersededDocument));
  ASSERT_EQ(superseded.size(), 1u);
  EXPECT_EQ(superseded[0]["uid"], before["id"]);
  EXPECT_EQ(superseded[0]["token"], cached["token"]);
}

TEST_F(SessionTest, a_forged_refusal_never_gives_the_account_up) {
  launch();
  ASSERT_TRUE(runUntil([this] { return onScene(kHome); }));
  const Json before = userInfoData();
  close();
  const std::string refusal = R"({"result":"error","reason":"unauthorized"})";
  // Once: the second init is asked and answered. Twice: the registration carries the old
  // credentials and the server, which still knows them, hands the same account back.
  for (int times : {1, 2}) {
    SCOPED_TRACE(times);
    server_->arm("user/init.php", Fault{Fault::body, 200, refusal, "forged refusal", times});
    launch();
    ASSERT_TRUE(runUntil([this] { return onScene(kHome); })) << alertText();
    EXPECT_TRUE(alertText().empty()) << "nothing to tell: the account carries on";
    EXPECT_EQ(userInfoData()["id"], before["id"]);
    EXPECT_EQ(userInfoData()["token"], before["token"]);
    EXPECT_EQ(userInfoData()["item"], before["item"]);
    close();
    server_->heal();
  }
}

}  // namespace
}  // namespace velmora::game
