// The start scene against a real velmora-server: first start, second start, walls switch and the
// deal file that outlives a killed session.
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/driver/headless_host.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/plugin/inAppBilling/transaction.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora::game {
namespace {

// One server process serves the whole suite, while each test has its own folder. A new folder
// means a new player, and a second launch in the same test finds the documents of the first, as a
// restart on the same device would.
class StartTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::ServerProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // An earlier host has to be gone by now, since the models are reached through global accessors;
  // the tests end its scope first.
  std::unique_ptr<HeadlessHost> launch() {
    HeadlessOptions options;
    options.boot.settings.urlBase = server_->baseUrl();
    options.documents = dir_.path() / "documents";
    options.resources = dir_.path() / "resources";
    options.temporary = dir_.path() / "tmp";
    return std::make_unique<HeadlessHost>(options);
  }
  // Runs the game until the network is quiet and the short timers have fired.
  void settle(HeadlessHost& host) {
    // An answer can start timers and a timer can send requests, so waiting and advancing take
    // turns: five rounds, 1250 ms of game time in all. The last wait covers what the final advance
    // has sent. A failed ASSERT only leaves this helper, not the test that called it.
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(host.settleNetwork(10000));
      host.advance(250);
    }
    ASSERT_TRUE(host.settleNetwork(10000));
  }
  std::string document(const std::string& name) {
    // A missing file gives an empty text, the same as an empty file.
    std::ifstream in(dir_.path() / "documents" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<SentRequest> sentTo(const std::string& path) {
    std::vector<SentRequest> out;
    for (const SentRequest& sent : fnetwork().sent()) {
      // The callers pass the path without a leading slash, so the base address has to end in one.
      if (sent.url == server_->baseUrl() + path) out.push_back(sent);
    }
    return out;
  }

  static testing::ServerProcess* server_;
  testing::TempDir dir_;
};

testing::ServerProcess* StartTest::server_ = nullptr;

TEST_F(StartTest, first_start_registers_fills_the_session_and_moves_on) {
  auto host = launch();
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.start");
  EXPECT_TRUE(modalShown()) << "the busy modal covers the first registration";
  testing::EventRecorder session(user_model());
  settle(*host);

  auto registers = sentTo("user/register.php");
  ASSERT_EQ(registers.size(), 1u);
  const Json& fields = registers[0].fields;
  EXPECT_EQ(fields["app_ver"], "1");
  EXPECT_EQ(fields["platform"], "Android");
  EXPECT_TRUE(fields.contains("model"));
  EXPECT_TRUE(fields.contains("platform_ver"));
  EXPECT_EQ(fields["__device_id"], host->platform().device().deviceId);
  EXPECT_FALSE(fields.contains("device_id"));

  EXPECT_EQ(session.names(),
            (std::vector<std::string>{"user_model-setCache", "user_model-getCache", "user_model-initListener"}));
  Json cached = *json::decode(document("userInfo.txt"));
  EXPECT_TRUE(cached["uid"].is_string());
  EXPECT_EQ(userInfoData()["id"], cached["uid"]);
  EXPECT_EQ(userInfoData()["token"], cached["token"]);
  EXPECT_EQ(userInfoData()["page_interval"], 10);

  Json record = *json::decode(document("playerInfo.txt"));
  EXPECT_EQ(record["storyPhase"], 1);
  EXPECT_EQ(record["potionLimit"], 10);
  EXPECT_TRUE(record.contains("beganTime"));
  EXPECT_EQ(strength().limit, 30);
  EXPECT_EQ(strength().point, 0.0);
  EXPECT_EQ(playerInfoData()["strength_limit"], 30);
  EXPECT_EQ(document("login_num.txt"), "1");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "documents" / "deal"));
  EXPECT_FALSE(modalShown());
  // These resources carry no line file: the prologue has no lines and goes on to the home screen.
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
  EXPECT_TRUE(sceneflow().missingScenes().empty());

  // Once the session has an id, ad mediation asks for its configuration; the server hides no walls.
  auto adsInit = sentTo("ads/init.php");
  ASSERT_EQ(adsInit.size(), 1u);
  EXPECT_EQ(adsInit[0].fields["uid"], cached["uid"]);
  EXPECT_EQ(adsInit[0].fields["login_num"], "1");
  EXPECT_TRUE(ads().ready);
  EXPECT_FALSE(mainConfig().isDeveloped);
  ASSERT_FALSE(analytics().events().empty());
  EXPECT_EQ(analytics().events()[0].name, "Controller.start");
}

TEST_F(StartTest, second_start_initialises_with_the_cached_session) {
  std::string uid;
  {
    // The inner scope ends the first host but leaves its documents. The uid is copied out because
    // the next launch fills the session data again.
    auto first = launch();
    settle(*first);
    uid = toText(userInfoData()["id"]);
  }
  auto second = launch();
  EXPECT_FALSE(modalShown()) << "a known player waits without the modal";
  settle(*second);
  EXPECT_TRUE(sentTo("user/register.php").empty());
  auto inits = sentTo("user/init.php");
  ASSERT_EQ(inits.size(), 1u);
  EXPECT_EQ(inits[0].fields["uid"], uid);
  EXPECT_TRUE(inits[0].fields.contains("token"));
  EXPECT_EQ(inits[0].fields["device_id"], second->platform().device().deviceId);
  EXPECT_FALSE(inits[0].fields.contains("__device_id"));
  EXPECT_EQ(toText(userInfoData()["id"]), uid);
  EXPECT_EQ(document("login_num.txt"), "2");
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
}

TEST_F(StartTest, a_deal_file_outlives_a_kill_before_the_answer_and_is_settled_at_the_next_start) {
  std::string token;
  Json itemsBefore;
  {
    auto host = launch();
    settle(*host);
    testing::EventRecorder shop(shop_model());
    shop_model().consumeInit();
    settle(*host);
    ASSERT_EQ(shop.names(), std::vector<std::string>{"shop_model-consumeInit"});
    token = shop.events()[0]["data"]["deal_token"].get<std::string>();
    itemsBefore = userInfoData()["item"];
    std::optional<std::string> tx = transaction::new_(shop.events()[0]["data"]["consume_count"].get<int>());
    ASSERT_TRUE(tx.has_value());
    // The deal file is written before the request goes out. In the other order a kill in between
    // could spend the item with no token left to restore it by.
    ASSERT_EQ(transaction::save(tx, token), 0);
    shop_model().consumeUnmanaged(-1, *tx, token);
    // The process dies here: the use reaches the server but its answer is never handled.
  }
  ASSERT_TRUE(std::filesystem::exists(dir_.path() / "documents" / "deal" / (token + ".json")));
  auto next = launch();
  settle(*next);
  // The start sends the token of the remaining file exactly once, and the file is gone afterwards,
  // so a later start has nothing to restore again.
  auto restores = sentTo("deal/restore.php");
  ASSERT_EQ(restores.size(), 1u);
  EXPECT_EQ(restores[0].fields["deal_token"], token);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "documents" / "deal" / (token + ".json")));
  // Whether or not the use got through before the kill, the player ends with the items they had.
  testing::EventRecorder shop(shop_model());
  // Asks the server anew, so that the items compared are not just the cached ones.
  shop_model().consumeInit();
  settle(*next);
  ASSERT_EQ(shop.events().size(), 1u);
  EXPECT_EQ(shop.events()[0]["data"]["my_item"], itemsBefore);
}

}  // namespace
}  // namespace velmora::game
