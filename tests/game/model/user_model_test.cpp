/*
 * Checks how a player's profile gets from the server into the session and the player record. A
 * successful answer is written to the userInfo.txt cache, read back from there with conversions
 * and defaults, and then announced to listeners. Some tests therefore write the cache directly and
 * call getCache(), while others pass raw answers to answer() or look at the requests a scripted
 * server receives.
 */
#include "game/model/user_model.h"

#include "game/controller/playerInfo.h"
#include "game/module/main_config.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

class UserModelTest : public testing::GameTest {
 protected:
  // The base set-up comes first because init() needs the fixture's platform; the tests then read
  // and change the record it prepares.
  void SetUp() override {
    GameTest::SetUp();
    playerInfo().init();
  }
  // Bypasses setCache(), so a test can store field values just as a server might have sent them.
  void cache(const Json& profile) { platform().storage().writeText("userInfo.txt", profile.dump()); }
};

TEST_F(UserModelTest, profile_fields_are_converted_and_defaulted) {
  // Mixes the conversion cases: uid is renamed to id, the string "4" becomes the number 4, "x"
  // falls back to 0, and the fields left out get their defaults.
  cache(Json{{"uid", "7"}, {"token", "t"}, {"interstitial", "4"}, {"item", "x"}, {"is_block", 0}, {"rare_item", 2}});
  user_model().getCache();
  const Json& session = userInfoData();
  EXPECT_EQ(session["id"], "7");
  EXPECT_EQ(session["token"], "t");
  EXPECT_EQ(session["interstitial"], 4);
  EXPECT_EQ(session["item"], 0) << "a count that is not a number counts as missing";
  EXPECT_EQ(session["page_interval"], 3);
  EXPECT_EQ(session["icon_interval"], 10);
  EXPECT_EQ(session["recovery_time"], 8);
  EXPECT_EQ(session["ads_stage"], 1);
  EXPECT_EQ(session["ads_type"], "banner");
  EXPECT_EQ(session["recover_type"], "share");
  EXPECT_EQ(session["is_block"], 0);
  EXPECT_EQ(session["rare_item"], 2);
  // No default is filled in here, since the mere presence of this field has a meaning.
  EXPECT_FALSE(session.contains("is_tested"));
  EXPECT_EQ(playerInfoData()["charge_diff"], 1800) << "a profile without charge_diff leaves the record";
}

TEST_F(UserModelTest, server_intervals_replace_the_record_defaults_and_test_mode_switches_on) {
  cache(Json{{"uid", "7"}, {"token", "t"}, {"charge_diff", 3600}, {"roulette_diff", "60"}, {"is_tested", 0}});
  user_model().getCache();
  EXPECT_EQ(playerInfoData()["charge_diff"], 3600);
  EXPECT_EQ(playerInfoData()["roulette_diff"], 60);
  EXPECT_TRUE(mainConfig().isTested) << "0 counts as true";
  // The new interval is saved with the record, not just held in memory.
  EXPECT_EQ(json::decode(document("playerInfo.txt"))->at("charge_diff"), 3600);
}

TEST_F(UserModelTest, answers_without_a_true_result_or_profile_change_nothing) {
  testing::EventRecorder events(user_model());
  // In turn: a false result, no result, an array, text that is not JSON, no profile, and a profile
  // that is not an object.
  for (const char* answer : {R"({"result":false,"profile":{"uid":"1"}})", R"({"profile":{"uid":"1"}})",
                             R"(["success"])", "oops", R"({"result":"success"})",
                             R"({"result":"success","profile":"x"})"}) {
    user_model().answer(answer, false);
  }
  EXPECT_TRUE(events.names().empty());
  EXPECT_FALSE(hasDocument("userInfo.txt"));
  user_model().answer(R"({"result":"success","type":"register","profile":{"uid":"1","token":"t"}})", false);
  // The order matters: the profile is stored, then read back, and listeners hear of it last, when
  // the session is already filled.
  ASSERT_EQ(events.names(),
            (std::vector<std::string>{"user_model-setCache", "user_model-getCache", "user_model-initListener"}));
  EXPECT_EQ(events.events()[2]["type"], "register");
  EXPECT_EQ(events.events()[2]["data"]["uid"], "1");
  EXPECT_THROW(user_model().setCache(Json()), testing::FatalError);
}

TEST_F(UserModelTest, register_and_init_send_the_device_fields) {
  // The empty object has no result, so these answers leave the session alone and the test sees
  // just the two requests.
  ScriptedServer server([](const ScriptedServer::Received&, int) { return ScriptedServer::Answer{200, "{}"}; });
  mainConfig().urlBase = server.url();
  mainConfig().device_id = "dev-1";
  user_model().registerUser();
  user_model().init("9", "tok");
  settle();
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  // The two requests are sent without waiting in between and may arrive in either order, so they
  // are told apart by path.
  const auto& reg = got[0].path == "/user/register.php" ? got[0] : got[1];
  const auto& ini = got[0].path == "/user/register.php" ? got[1] : got[0];
  EXPECT_EQ(testing::formField(reg.body, "__device_id"), "dev-1");
  EXPECT_EQ(testing::formField(reg.body, "app_ver"), "1");
  EXPECT_EQ(testing::formField(reg.body, "platform"), "Android");
  EXPECT_EQ(testing::formField(ini.body, "device_id"), "dev-1");
  EXPECT_EQ(testing::formField(ini.body, "uid"), "9");
  EXPECT_EQ(testing::formField(ini.body, "token"), "tok");
  // Registration sends the device id as __device_id, init as device_id, and init must not send
  // both.
  EXPECT_EQ(testing::formField(ini.body, "__device_id"), "<absent>");
}

}  // namespace
}  // namespace velmora::game
