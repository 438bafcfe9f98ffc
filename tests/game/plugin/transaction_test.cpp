/*
 * Checks how a purchase survives until the server settles it: a transaction id is made, saved with
 * its deal token in one JSON file under "deal", and sent again by check() until an answer marks it
 * deletable. The shop model's tests cover the other end, where answers bring the item count and
 * the deal token and typed requests are logged. The tests lean on the user data seeded by the
 * fixture, whose id and token end up in the requests. Where a scripted server is used, urlBase
 * must point at it before the first request, and settle() must run before the results are read.
 */
#include "game/plugin/inAppBilling/transaction.h"

#include "game/controller/playerInfo.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/plugin/analytics.h"
#include "support/game_fixture.h"

#include <velmora/engine/digest.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora::game {
namespace {

using testing::ScriptedServer;

class TransactionTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // The id goes into the transaction seed and out as "uid". The 3 items are a starting count
    // that differs from the 0 and 9 the scripted answers bring.
    userInfoData() = Json{{"id", "42"}, {"token", "tok"}, {"item", 3}};
  }
  bool dealFile(const std::string& token) { return hasDocument("deal/" + token + ".json"); }
};

TEST_F(TransactionTest, transaction_id_is_the_digest_of_time_count_uid_and_draw) {
  // The count is padded with zeros to nine digits, so 1767225600 and 7 give "1767225600" +
  // "000000007". The user id and the draw follow unpadded; the adjacent literals join into one
  // string.
  EXPECT_EQ(transaction::transactionSeed(1767225600, 7, "42", 123), "1767225600000000007" "42" "123");
  std::optional<std::string> id = transaction::new_(7);
  ASSERT_TRUE(id.has_value());
  // Only the length is checked, since the draw makes the digest itself unpredictable. 64
  // hexadecimal digits hold 256 bits.
  EXPECT_EQ(id->size(), 64u);
  userInfoData().erase("id");
  EXPECT_FALSE(transaction::new_(7).has_value()) << "no transaction without a user id";
}

TEST_F(TransactionTest, save_writes_one_file_per_token_creating_the_folder) {
  EXPECT_EQ(transaction::save(std::string("t1"), std::string("abc-DEF_09")), 0);
  // Same token, new transaction id: the file is replaced, so "t2" is what the document holds
  // below.
  EXPECT_EQ(transaction::save(std::string("t2"), std::string("abc-DEF_09")), 0);
  ASSERT_TRUE(dealFile("abc-DEF_09"));
  EXPECT_EQ(*json::decode(document("deal/abc-DEF_09.json")),
            (Json{{"transaction_id", "t2"}, {"deal_token", "abc-DEF_09"}}));
  EXPECT_EQ(transaction::destroy("abc-DEF_09"), 0);
  EXPECT_FALSE(dealFile("abc-DEF_09"));
}

TEST_F(TransactionTest, tokens_that_are_not_file_safe_are_refused) {
  // Letters, digits, "-" and "_" pass, as in the token of the test above. A dot, slash, space,
  // non-ASCII character or empty token is refused with -1, not with a fatal error.
  for (const char* token : {"../playerInfo", "a b", "x/y", "", "tok.json", "图标"}) {
    EXPECT_EQ(transaction::save(std::string("t"), std::string(token)), -1) << token;
    EXPECT_EQ(transaction::destroy(token), -1) << token;
  }
  EXPECT_FALSE(std::filesystem::exists(documents() / "deal")) << "nothing was written";
  // Seen from the "deal" folder, "../playerInfo" plus ".json" would be exactly this file, so its
  // survival shows that destroy() refuses before it touches the disk.
  platform().storage().writeText("playerInfo.json", "{}");
  transaction::destroy("../playerInfo");
  EXPECT_TRUE(hasDocument("playerInfo.json"));
}

TEST_F(TransactionTest, missing_arguments_are_fatal) {
  // An absent argument is fatal, unlike an empty token, which only returns -1.
  EXPECT_THROW(transaction::save(std::nullopt, std::string("t")), testing::FatalError);
  EXPECT_THROW(transaction::save(std::string("t"), std::nullopt), testing::FatalError);
}

TEST_F(TransactionTest, check_restores_every_deal_file_and_removes_what_the_server_settles) {
  ScriptedServer server([](const ScriptedServer::Received& got, int) {
    std::string token = testing::formField(got.body, "deal_token");
    // Both answers report success; "deletable" alone decides whether a deal file may go.
    bool deletable = token == "good";
    return ScriptedServer::Answer{
        200, Json{{"result", "success"}, {"deletable", deletable}, {"deal_token", token}}.dump()};
  });
  mainConfig().urlBase = server.url();
  transaction::save(std::string("tx-good"), std::string("good"));
  transaction::save(std::string("tx-kept"), std::string("kept"));
  // A file in the folder that is no deal: it must neither cause a third request nor be removed.
  platform().storage().writeText("deal/.DS_Store", "junk");
  transaction::check();
  settle();
  auto got = server.received();
  ASSERT_EQ(got.size(), 2u);
  // The order in which the files are sent is not assumed. Each request is checked against its own
  // token, which the "tx-" prefix ties to the right transaction id.
  for (const auto& request : got) {
    EXPECT_EQ(request.path, "/deal/restore.php");
    EXPECT_EQ(testing::formField(request.body, "uid"), "42");
    EXPECT_EQ(testing::formField(request.body, "token"), "tok");
    std::string token = testing::formField(request.body, "deal_token");
    EXPECT_EQ(testing::formField(request.body, "transaction_id"), "tx-" + token);
  }
  EXPECT_FALSE(dealFile("good"));
  EXPECT_TRUE(dealFile("kept"));
  EXPECT_TRUE(hasDocument("deal/.DS_Store"));
}

TEST_F(TransactionTest, check_without_the_folder_creates_it) {
  transaction::check();
  EXPECT_TRUE(std::filesystem::is_directory(documents() / "deal"));
  EXPECT_TRUE(fnetwork().sent().empty());
}

// Adds nothing to the fixture; it gives the shop tests their own suite name with the same seeded
// user.
class ShopModelTest : public TransactionTest {};

TEST_F(ShopModelTest, answers_set_the_item_count_before_the_event) {
  ScriptedServer server([](const ScriptedServer::Received& got, int) {
    if (got.path == "/item/get_item.php") {
      // Zero is the telling value here: it must be taken as a real count and not mistaken for a
      // missing field.
      return ScriptedServer::Answer{200, R"({"result":"success","my_item":0,"consume_count":7,"deal_token":"d1"})"};
    }
    if (got.path == "/incentive/share.php") return ScriptedServer::Answer{200, R"({"result":"duplicate"})"};
    // Reached by review(), whose path is neither of the two above.
    return ScriptedServer::Answer{200, "not json"};
  });
  mainConfig().urlBase = server.url();
  playerInfo().init();
  Json itemAtEvent;
  // Copies the count while the event is being delivered. Reading it only after settle() could not
  // tell whether it was set before or after the listeners ran.
  Listener seen = makeListener([&](const Event& event) {
    if (event.is("shop_model-consumeInit")) itemAtEvent = userInfoData()["item"];
  });
  shop_model().addEventListener(seen);
  testing::EventRecorder events(shop_model());
  shop_model().consumeInit();
  shop_model().share();
  shop_model().review();
  settle();
  EXPECT_EQ(itemAtEvent, 0) << "my_item 0 sets the count to 0 before listeners run";
  // Three calls, two events: the share answered with "duplicate" still reports, the unreadable
  // review answer does not.
  ASSERT_EQ(events.names().size(), 2u) << "the answer that is not JSON gives no event";
  const Event& init = events.events()[0];
  EXPECT_EQ(init.name, "shop_model-consumeInit");
  EXPECT_EQ(init["phase"], "success");
  EXPECT_EQ(init["data"]["deal_token"], "d1");
  EXPECT_EQ(userInfoData()["item"], 0) << "an answer without my_item leaves the count";
  auto got = server.received();
  auto find = [&](const std::string& path) {
    for (const auto& r : got) {
      if (r.path == path) return r.body;
    }
    return std::string();
  };
  EXPECT_EQ(testing::formField(find("/item/get_item.php"), "product_id"), "2");
  EXPECT_EQ(testing::formField(find("/incentive/share.php"), "type"), "<absent>");
  EXPECT_TRUE(analytics().events().empty()) << "a share without a type logs nothing";
}

TEST_F(ShopModelTest, typed_shares_and_rewards_log_item_get) {
  ScriptedServer server([](const ScriptedServer::Received&, int) {
    return ScriptedServer::Answer{200, R"({"result":"success","my_item":9})"};
  });
  mainConfig().urlBase = server.url();
  // The logged level and stage come from the player record, so it is loaded before anything is
  // shared.
  playerInfo().init();
  shop_model().share(std::string("stage-3"));
  shop_model().reward(5);
  settle();
  ASSERT_EQ(analytics().events().size(), 2u);
  EXPECT_EQ(analytics().events()[0].name, "item-get");
  EXPECT_EQ(analytics().events()[0].params, (Json{{"type", "stage-3"}, {"level", 1}, {"stage", 1}}));
  EXPECT_EQ(analytics().events()[1].params["type"], "reward-5");
  // The answer's number replaces the count and is not added to it: two answers of 9 on top of 3
  // items leave 9.
  EXPECT_EQ(userInfoData()["item"], 9);
  EXPECT_THROW(shop_model().reward(Json()), testing::FatalError);
}

}  // namespace
}  // namespace velmora::game
