// Every endpoint over HTTP, against SQLite and PostgreSQL alike.
#include "server/http/auth.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace velmora::server::test {
namespace {

using nlohmann::json;

// Fixture for the whole suite: a test body runs once for each Backend listed at the instantiation
// at the bottom. Its helpers post over HTTP and hand back the parsed JSON, so the tests judge what
// a client receives and not the server's internal state.
class Endpoint : public ::testing::TestWithParam<Backend> {
 protected:
  // Every test starts with its own TestServer. Tests that need other settings or more threads
  // assign a new one to the same member, and do so before registering a player, since uids and
  // tokens belong to the server that gave them out.
  void SetUp() override { server = std::make_unique<TestServer>(GetParam()); }

  // Passing here means that an answer arrived with status 200, not that the request was granted:
  // refusals such as unauthorized, fail or duplicate also come with 200, so callers still check
  // result. The EXPECTs don't stop the test; the body is returned even after a mismatch. Requests
  // that should end in 400 go through server->post directly.
  json ok(const std::string &path, const Fields &fields) {
    Reply r = server->post(path, fields);
    EXPECT_EQ(r.status, 200) << path << ": " << r.raw;
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    return r.body;
  }
  // Reading the item state is also how a player gets the current deal token, which consume and
  // restore then need.
  json getItem(const Player &p) { return ok("item/get_item.php", server->withSession(p, {{"product_id", "2"}})); }
  // The deal token together with the transaction id identifies one use: repeating the same pair is
  // a retry, while the same token with another id counts as a second use and is refused.
  json consume(const Player &p, const std::string &dealToken, const std::string &transactionId) {
    return ok("item/consume_unmanaged.php", server->withSession(p, {{"product_id", "-1"},
                                                                     {"transaction_id", transactionId},
                                                                     {"deal_token", dealToken}}));
  }
  // Takes the same pair as consume, so that a use whose answer got lost can be found again and
  // refunded.
  json restore(const Player &p, const std::string &dealToken, const std::string &transactionId) {
    return ok("deal/restore.php",
              server->withSession(p, {{"transaction_id", transactionId}, {"deal_token", dealToken}}));
  }

  // Held by pointer so that a test can swap servers. In such an assignment the new server is built
  // before the old one is destroyed, so both exist for a moment.
  std::unique_ptr<TestServer> server;
};

// Compared as a whole object, so an extra key in a refusal fails the tests too. The nested braces
// become a JSON object because each inner list is a pair that begins with a string.
const json kUnauthorized = {{"result", "error"}, {"reason", "unauthorized"}};

TEST_P(Endpoint, RegisterGivesAProfileWithTheDefaultRules) {
  json r = ok("user/register.php", {{"app_ver", "1"}, {"platform", "iPhone OS"}, {"model", "iPhone9,1"},
                                    {"platform_ver", "10.3"}, {"__device_id", "dev-1"}});
  EXPECT_EQ(r["result"], "success");
  EXPECT_EQ(r["type"], "register");
  const json &p = r["profile"];
  EXPECT_TRUE(p["uid"].is_string());
  EXPECT_EQ(p["token"].get<std::string>().size(), 32u);
  json expected = {{"item", 3},           {"recovery_time", 8},      {"page_interval", 10},  {"icon_interval", 10},
                   {"ads_type", "banner"}, {"interstitial", 1},       {"ads_stage", 1},       {"recover_type", "share"},
                   {"charge_diff", 1800},  {"roulette_diff", 300},    {"is_incentive", true}, {"is_tested", false},
                   {"is_debug", false},    {"is_share", false},       {"is_review", false}};
  for (const auto &[key, value] : expected.items()) EXPECT_EQ(p[key], value) << key;
  EXPECT_FALSE(r.contains("ads_type")) << "a top-level ads_type would make the game show an ad";
}

TEST_P(Endpoint, InitKeepsTheSessionAndRefusesAWrongToken) {
  Player p = server->registerPlayer();
  json r = ok("user/init.php", server->withSession(p, {{"app_ver", "1"}, {"platform", "Android"}, {"model", "Pixel"},
                                                       {"platform_ver", "14"}, {"device_id", "d"}}));
  EXPECT_EQ(r["type"], "init");
  EXPECT_EQ(r["profile"]["uid"], p.uid);
  EXPECT_EQ(r["profile"]["token"], p.token) << "the cached profile must keep the token";
  EXPECT_EQ(r["profile"]["item"], 3);

  // Each bad session spoils one thing: a wrong token of the right length, a uid that nobody has
  // with a real token, and a uid that is not a number. The three must get the same answer, which
  // therefore doesn't tell which part was wrong.
  Player wrongToken{p.uid, std::string(32, '0')};
  Player unknownUid{"999999", p.token};
  Player badUid{"1 OR 1=1", p.token};
  for (const Player &bad : {wrongToken, unknownUid, badUid}) {
    EXPECT_EQ(ok("user/init.php", server->withSession(bad)), kUnauthorized) << bad.uid;
  }
  // An empty token counts as present but wrong, so the answer is unauthorized with status 200;
  // leaving the field out is a 400 instead.
  EXPECT_EQ(ok("user/init.php", {{"uid", p.uid}, {"token", ""}}), kUnauthorized);
}

// A launch's init is answered from memory once the server has read the player: every change to
// the player shows in the next init all the same, and the token is checked every time.
TEST_P(Endpoint, InitShowsEveryChangeOfThePlayer) {
  Player p = server->registerPlayer();
  auto init = [&](Fields extra = {}) { return ok("user/init.php", server->withSession(p, extra))["profile"]; };
  EXPECT_EQ(init()["item"], 3);
  // Asked twice in a row so that the repeated launch, answered from memory, is compared with the
  // first one.
  EXPECT_EQ(init()["item"], 3);
  EXPECT_EQ(ok("user/init.php", server->withSession({p.uid, std::string(32, '0')})), kUnauthorized)
      << "a player in memory still needs the right token";

  std::string token = getItem(p)["deal_token"];
  // ASSERT, because the item counts that follow build on this use: 3 becomes 2, the refund makes
  // it 3 and the share 4.
  ASSERT_EQ(consume(p, token, "tx1")["result"], "success");
  EXPECT_EQ(init()["item"], 2) << "after a use";
  ASSERT_EQ(restore(p, token, "tx1")["refunded"], true);
  EXPECT_EQ(init()["item"], 3) << "after a refund";
  EXPECT_EQ(ok("incentive/share.php", server->withSession(p, {{"type", "stage-3"}}))["my_item"], 4);
  json shared = init();
  EXPECT_EQ(shared["item"], 4) << "after a share reward";
  EXPECT_EQ(shared["is_share"], true);
  EXPECT_EQ(ok("incentive/review.php", server->withSession(p))["result"], "success");
  EXPECT_EQ(init()["is_review"], true);

  // A new device is written down, and the next launch from it is a read again.
  EXPECT_EQ(init({{"model", "Pixel 9"}})["item"], 5);
  EXPECT_EQ(init({{"model", "Pixel 9"}})["item"], 5);
  // Reads the record past HTTP, which shows that the new device and the item count reached the
  // store and not just the cached profile.
  std::optional<PlayerRecord> stored = server->store().player(std::stoll(p.uid), true);
  // Must stop the test here, since dereferencing an empty optional below would be undefined.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->device.model, "Pixel 9");
  EXPECT_EQ(stored->item, 5);
}

// init writes its answer straight out: the same text and key order as the JSON documents of the
// other answers, and the document again when the settings replace one of the player's keys.
TEST_P(Endpoint, InitAnswerIsWrittenLikeTheRegisterAnswer) {
  using nlohmann::ordered_json;
  // Lists the keys in document order. This needs ordered_json: the plain json type sorts its keys,
  // so a changed order would go unnoticed.
  auto keys = [](const ordered_json &j) {
    std::vector<std::string> out;
    for (const auto &[key, value] : j.items()) out.push_back(key);
    return out;
  };
  // One setting overrides a key the profile already has, the other adds a new key whose value
  // holds quotes and non-ASCII text, so that escaping is put to the test as well.
  GameConfig replacing = GameConfig::defaults();
  replacing.profile["item"] = 99;
  replacing.profile["motto"] = "一起\"玩\"";
  for (const GameConfig &config : {GameConfig::defaults(), replacing}) {
    server = std::make_unique<TestServer>(GetParam(), config);
    // Posted by hand instead of through registerPlayer, because the raw text is needed below as
    // the reference for the key order.
    Reply reg = server->post("user/register.php", {{"app_ver", "1"}, {"platform", "Android"}});
    json registered = reg.body;
    Player p{registered["profile"]["uid"], registered["profile"]["token"]};
    Reply init = server->post("user/init.php", server->withSession(p));
    ordered_json answer = ordered_json::parse(init.raw);
    // Parsing and dumping gives back the same bytes only if the text has no extra spaces and
    // escapes strings as dump does, with quotes escaped and Chinese characters left as UTF-8.
    EXPECT_EQ(answer.dump(), init.raw) << "compact, as every answer is dumped";
    EXPECT_EQ(keys(answer), (std::vector<std::string>{"result", "type", "profile"}));
    EXPECT_EQ(keys(answer["profile"]), keys(ordered_json::parse(reg.raw)["profile"]));
    // With the replacing settings this expects 99; where the settings have no item of their own,
    // the fallback is the usual 3.
    EXPECT_EQ(answer["profile"]["item"], config.profile.value("item", 3));
    EXPECT_EQ(answer["profile"]["token"], p.token);
  }
}

TEST_P(Endpoint, RequiredFieldsAndLimitsAreCheckedBeforeAnythingElse) {
  Player p = server->registerPlayer();
  struct Case {
    std::string path;
    Fields fields;
    std::string reason;
  };
  // Each case breaks one rule and names the exact reason expected. The long platform is 257 bytes,
  // one over the limit; story_id fails both as a word and as a number out of range; the params
  // value is valid JSON but an array. A deal token with path characters is refused for its form,
  // whereas a well-formed unknown one gets a 200 with a fail result.
  const Case cases[] = {
      {"user/register.php", {{"app_ver", "1"}}, "missing field: platform"},
      {"user/register.php", {{"app_ver", "1"}, {"platform", std::string(257, 'x')}},
       "field too long: platform (max 256 bytes)"},
      {"user/init.php", {{"uid", p.uid}}, "missing field: token"},
      {"user/set_story.php", server->withSession(p, {{"story_id", "five"}}), "invalid field: story_id"},
      {"user/set_story.php", server->withSession(p, {{"story_id", "1000"}}), "invalid field: story_id"},
      {"item/get_item.php", server->withSession(p), "missing field: product_id"},
      {"item/consume_unmanaged.php",
       server->withSession(p, {{"product_id", "-1"}, {"transaction_id", "t"}, {"deal_token", "../../etc/passwd"}}),
       "invalid field: deal_token"},
      {"item/consume_unmanaged.php", server->withSession(p, {{"product_id", "-1"}, {"deal_token", "a"}}),
       "missing field: transaction_id"},
      {"deal/restore.php", server->withSession(p, {{"transaction_id", "t"}}), "missing field: deal_token"},
      {"incentive/reward.php", server->withSession(p), "missing field: product_id"},
      {"analytics/log.php", server->withSession(p, {{"name", "bad name"}}), "invalid field: name"},
      {"analytics/log.php", server->withSession(p, {{"name", "a"}, {"params", "[1]"}}), "invalid field: params"},
  };
  for (const Case &c : cases) {
    Reply r = server->post(c.path, c.fields);
    EXPECT_EQ(r.status, 400) << c.path;
    EXPECT_EQ(r.body, (json{{"result", "error"}, {"reason", c.reason}})) << c.path;
  }
}

TEST_P(Endpoint, SetStoryNeedsTheTokenAsWell) {
  Player p = server->registerPlayer();
  // A missing token is a malformed request and gives 400; a wrong one, next, is a well-formed
  // request that gets the unauthorized answer.
  Reply missing = server->post("user/set_story.php", {{"uid", p.uid}, {"story_id", "5"}});
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body["reason"], "missing field: token");
  EXPECT_EQ(ok("user/set_story.php", {{"uid", p.uid}, {"token", "x"}, {"story_id", "5"}}), kUnauthorized);
  // The id is sent as form text but comes back as a JSON number, hence 5 and not "5".
  EXPECT_EQ(ok("user/set_story.php", server->withSession(p, {{"story_id", "5"}})),
            (json{{"result", "success"}, {"story_id", 5}}));
  // Setting the same story again is a plain success, unlike the incentives, which answer
  // duplicate.
  EXPECT_EQ(ok("user/set_story.php", server->withSession(p, {{"story_id", "5"}}))["result"], "success");
}

TEST_P(Endpoint, ItemUseWithDealTokens) {
  Player p = server->registerPlayer();
  json first = getItem(p);
  EXPECT_EQ(first["my_item"], 3);
  EXPECT_EQ(first["consume_count"], 0);
  std::string token = first["deal_token"];
  EXPECT_EQ(getItem(p)["deal_token"], token) << "an unused token stays current";

  json used = consume(p, token, "tx1");
  EXPECT_EQ(used["result"], "success");
  EXPECT_EQ(used["my_item"], 2);
  EXPECT_EQ(used["consume_count"], 1);
  std::string next = used["next_deal_token"];
  EXPECT_NE(next, token);
  // Whole answers are compared, so the retry must repeat the item count and the next token of the
  // first use too.
  EXPECT_EQ(consume(p, token, "tx1"), used) << "a retry of the same pair gets the original answer";
  EXPECT_EQ(consume(p, token, "tx2")["reason"], "Fatal error already purchased");

  // Neither the retry nor the refused second transaction changed anything: still 2 items and one
  // use.
  json state = getItem(p);
  EXPECT_EQ(state["deal_token"], next);
  EXPECT_EQ(state["my_item"], 2);
  EXPECT_EQ(state["consume_count"], 1);

  std::string current = next;
  // Uses up the 2 items left. Each use spends its token, so the next one must take the token from
  // the previous answer.
  for (int i = 0; i < 2; ++i) current = consume(p, current, "u" + std::to_string(i))["next_deal_token"];
  // The token here is current and unused, so the empty stock is the one reason left to refuse.
  json empty = consume(p, current, "u9");
  EXPECT_EQ(empty["result"], "fail");
  EXPECT_EQ(empty["reason"], "Fatal error item is not enough");
  EXPECT_EQ(empty["my_item"], 0);
  EXPECT_EQ(getItem(p)["deal_token"], current) << "a refused use keeps the token";

  Player other = server->registerPlayer();
  std::string othersToken = getItem(other)["deal_token"];
  // Another player's token gets the same answer as one that doesn't exist, so the caller can't
  // learn that it is real.
  EXPECT_EQ(consume(p, othersToken, "x")["reason"], "Fatal error unknown deal token");
  EXPECT_EQ(consume(p, "nosuchtoken", "x")["reason"], "Fatal error unknown deal token");
  EXPECT_EQ(getItem(other)["my_item"], 3);
  EXPECT_EQ(consume({p.uid, "wrong"}, current, "x"), kUnauthorized);
}

TEST_P(Endpoint, SixtyFourConcurrentUsesOfOneTokenUseOneItem) {
  server = std::make_unique<TestServer>(GetParam(), GameConfig::defaults(), 72);  // a thread per request
  // Two rounds, each with a new player. With 64 different transaction ids one request wins and the
  // rest are refused; with one shared id the 64 requests are retries of each other and must each
  // get the success.
  for (bool sameTransaction : {false, true}) {
    Player p = server->registerPlayer();
    std::string token = getItem(p)["deal_token"];
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is reallocated under it.
    std::vector<json> answers(64);
    std::vector<std::thread> threads;
    for (int i = 0; i < 64; ++i) {
      // The index is captured by value because the loop goes on changing it; the rest is captured
      // by reference and outlives the threads, which are joined in the same round.
      threads.emplace_back([&, i] {
        answers[i] = consume(p, token, sameTransaction ? "same" : "tx" + std::to_string(i));
      });
    }
    for (auto &t : threads) t.join();
    int successes = 0;
    // A set drops repeats, so a size of 1 in the second round proves that 64 successes named the
    // same next token.
    std::set<std::string> nextTokens;
    for (const json &a : answers) {
      if (a["result"] == "success") {
        ++successes;
        nextTokens.insert(a["next_deal_token"].get<std::string>());
      } else {
        EXPECT_EQ(a["reason"], "Fatal error already purchased");
      }
    }
    EXPECT_EQ(successes, sameTransaction ? 64 : 1);
    EXPECT_EQ(nextTokens.size(), 1u);
    // Whatever the number of success answers, 3 items minus one use leaves 2.
    json state = getItem(p);
    EXPECT_EQ(state["my_item"], 2);
    EXPECT_EQ(state["consume_count"], 1);
  }
}

TEST_P(Endpoint, RestoreRefundsALostUseOnceAndOnlyForItsPlayer) {
  Player p = server->registerPlayer();
  std::string token = getItem(p)["deal_token"];
  ASSERT_EQ(consume(p, token, "lost")["result"], "success");  // the game never saw this answer

  json refund = restore(p, token, "lost");
  EXPECT_EQ(refund, (json{{"result", "success"}, {"deletable", true}, {"deal_token", token}, {"refunded", true},
                          {"my_item", 3}}));
  EXPECT_EQ(restore(p, token, "lost")["refunded"], false) << "refunded once";
  // The refund gives the item back but leaves the token spent. The stored success must no longer
  // be replayed, or the player would have both the item and its effect.
  EXPECT_EQ(consume(p, token, "lost")["reason"], "Fatal error already purchased")
      << "a late retry must not use the refunded item for free";
  // The refund takes back the count along with the item, so it is 0 again.
  EXPECT_EQ(getItem(p)["consume_count"], 0);

  // Restoring a token that was never used has nothing to refund, and the token stays current.
  // Here, as for an unknown token, the answer is still deletable.
  std::string current = getItem(p)["deal_token"];
  json unused = restore(p, current, "never-sent");
  EXPECT_EQ(unused["deletable"], true);
  EXPECT_EQ(unused["refunded"], false);
  EXPECT_EQ(getItem(p)["deal_token"], current);
  EXPECT_EQ(restore(p, "unknown-token", "t")["deletable"], true);

  Player other = server->registerPlayer();
  std::string othersToken = getItem(other)["deal_token"];
  ASSERT_EQ(consume(other, othersToken, "o")["result"], "success");
  // A real use by someone else is neither refunded nor deletable, and both players keep their
  // counts: 2 for the owner, 3 for the one who asked.
  EXPECT_EQ(restore(p, othersToken, "o"), (json{{"result", "fail"}, {"deletable", false}, {"deal_token", othersToken}}));
  EXPECT_EQ(getItem(other)["my_item"], 2);
  EXPECT_EQ(getItem(p)["my_item"], 3);
}

TEST_P(Endpoint, IncentivesPayOncePerKey) {
  Player p = server->registerPlayer();
  auto share = [&](Fields extra) { return ok("incentive/share.php", server->withSession(p, extra)); };
  // From here the count climbs by one for each reward paid: 4 and 5 for two share types, 6 for the
  // review, 7 and 8 for the daily offer on two days. Duplicates and failures report the count
  // unchanged.
  EXPECT_EQ(share({{"type", "stage-3"}}), (json{{"result", "success"}, {"my_item", 4}}));
  EXPECT_EQ(share({{"type", "stage-3"}}), (json{{"result", "duplicate"}, {"my_item", 4}}));
  EXPECT_EQ(share({{"type", "login_share20260101"}})["my_item"], 5);
  // A share without a type is answered with a fail and the current count, not with the 400 that a
  // missing required field gives.
  EXPECT_EQ(share({}), (json{{"result", "fail"}, {"reason", "no type"}, {"my_item", 5}}));

  EXPECT_EQ(ok("incentive/review.php", server->withSession(p))["result"], "success");
  EXPECT_EQ(ok("incentive/review.php", server->withSession(p)), (json{{"result", "duplicate"}, {"my_item", 6}}));

  auto reward = [&](const char *product) {
    return ok("incentive/reward.php", server->withSession(p, {{"product_id", product}}));
  };
  EXPECT_EQ(reward("77")["reason"], "unknown product_id");
  EXPECT_EQ(reward("1"), (json{{"result", "success"}, {"my_item", 7}}));
  EXPECT_EQ(reward("1")["result"], "duplicate");
  // Moves the server's clock by a full day, so the next reward falls on another date whatever the
  // time at which the test started.
  server->advanceClock(24 * 3600);
  EXPECT_EQ(reward("1")["my_item"], 8) << "the offer pays again the next day";
  EXPECT_EQ(share({{"type", "stage-3"}}), (json{{"result", "duplicate"}, {"my_item", 8}}))
      << "a share type pays once for good, not once a day";
  EXPECT_EQ(ok("incentive/review.php", server->withSession(p))["result"], "duplicate");

  json profile = ok("user/init.php", server->withSession(p))["profile"];
  EXPECT_EQ(profile["is_share"], true);
  EXPECT_EQ(profile["is_review"], true);
  EXPECT_EQ(ok("incentive/share.php", {{"uid", p.uid}, {"token", "bad"}, {"type", "x"}}), kUnauthorized);
}

TEST_P(Endpoint, SixtyFourConcurrentClaimsOfOneShareTypeGrantOnce) {
  server = std::make_unique<TestServer>(GetParam(), GameConfig::defaults(), 72);  // a thread per request
  Player p = server->registerPlayer();
  std::vector<json> answers(64);
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([&, i] { answers[i] = ok("incentive/share.php", server->withSession(p, {{"type", "stage-9"}})); });
  }
  for (auto &t : threads) t.join();
  int granted = 0;
  for (const json &a : answers) {
    if (a["result"] == "success") {
      ++granted;
      EXPECT_EQ(a["my_item"], 4);
    } else {
      EXPECT_EQ(a["result"], "duplicate") << a;
    }
  }
  EXPECT_EQ(granted, 1);
  json state = getItem(p);
  EXPECT_EQ(state["my_item"], 4);
  EXPECT_EQ(server->store().grantedTotal(std::stoll(p.uid)), 4) << "the books: 3 to start, 1 share";
}

TEST_P(Endpoint, AdConfigurationServesEverySlotFromOurPages) {
  json r = ok("ads/init.php", {{"platform", "Android"}, {"language", "zh"}, {"height", "1136"}, {"uid", "1"},
                               {"ver", "1"}, {"login_num", "3"}});
  EXPECT_EQ(r["hidden_wall"], false);
  std::map<std::string, json> slots;
  for (const json &entry : r["ads"]) slots[entry["type"]] = entry;
  // The built-in layout: one set per screen (docs/ads.md); the other slots have no service.
  std::set<std::string> served;
  for (const auto &[slot, entry] : slots) served.insert(slot);
  EXPECT_EQ(served, (std::set<std::string>{"interstitial", "wall", "affiliate", "pellow", "rewardedVideo",
                                           "charge_footer", "screen_icons"}));
  for (const auto &[slot, entry] : slots) {
    std::string url = entry["url"];
    EXPECT_EQ(url.rfind(server->publicBase(), 0), 0u) << url;
    std::string query = url.find('?') == std::string::npos ? "?session=abc1234" : "";
    EXPECT_EQ(server->get(url.substr(url.find("/side/")) + query).status, 200) << url;
  }
  // Our pages fill any slot an operator's configuration serves.
  for (const char *slot : {"footer", "charge_header", "charge_icon_home", "native_ads_top_left", "icon_bottom_right",
                           "tavik_ads_right", "icon_home", "play_icon", "album_footer", "album_icon_home",
                           "screen_footer"}) {
    for (const char *page : {"banner.html", "icon.html"}) {
      EXPECT_EQ(server->get("/side/velmora/ads/" + std::string(page) + "?slot=" + slot).status, 200) << slot;
    }
  }
  EXPECT_EQ(slots["interstitial"]["service"], "tavik");
  EXPECT_EQ(slots["charge_footer"]["service"], "nend");
  // The rewarded video: the web video on the phones (its entry comes last, the game keeps it),
  // Chartboost anywhere else.
  struct Case {
    const char* platform;
    std::vector<std::string> services;
  } videos[] = {{"Android", {"chartboost", "nend"}}, {"iPhone OS", {"chartboost", "nend"}}, {"Windows", {"chartboost"}}};
  for (const Case& c : videos) {
    json answer = ok("ads/init.php", {{"platform", c.platform}, {"uid", "1"}});
    std::vector<std::string> services;
    for (const json &entry : answer["ads"]) {
      if (entry["type"] == "rewardedVideo") services.push_back(entry["service"]);
    }
    EXPECT_EQ(services, c.services) << c.platform;
  }
  EXPECT_TRUE(r["share"]["charge"]["comment"].is_array());
  // Every share type docs/server.md names has a built-in text.
  for (const char *type : {"chara", "museum", "profile", "charge", "recover", "geted", "clear", "login", "growth",
                           "photo"}) {
    EXPECT_TRUE(r["share"].contains(type)) << type;
  }
  EXPECT_EQ(server->post("ads/init.php", {{"height", "tall"}}).status, 400);
}

TEST_P(Endpoint, NotificationDevicesKeepTheirId) {
  json first = ok("notification/init.php", {{"platform", "Android"}, {"language", "zh"}, {"app_ver", "1"}});
  std::string id = first["id"];
  EXPECT_EQ(first["recovery"], 1);
  // The tags hold just the fields this request sent, under the same names.
  EXPECT_EQ(first["tags"], (json{{"platform", "Android"}, {"language", "zh"}, {"app_ver", "1"}}));
  EXPECT_EQ(first["alert"]["charge"], "蓄力槽已满！");
  EXPECT_EQ(ok("notification/init.php", {{"platform", "Android"}, {"id", id}})["id"], id);
  // An id the server doesn't know is not adopted: the device gets a new one.
  EXPECT_NE(ok("notification/init.php", {{"id", "forgotten"}})["id"], "forgotten");
}

TEST_P(Endpoint, StoreListOffersOneReward) {
  Player p = server->registerPlayer();
  json r = ok("store/list.php", server->withSession(p, {{"platform", "Android"}}));
  EXPECT_EQ(r["reward"]["product_id"], 1);
  EXPECT_EQ(r["reward"]["url"], server->publicBase() + "store.php?product=2");
  EXPECT_EQ(r["reward"]["name"], "新游戏试玩");
  EXPECT_EQ(ok("store/list.php", {{"uid", p.uid}, {"token", "nope"}}), kUnauthorized);
}

TEST_P(Endpoint, AnalyticsEventsAreStoredBoundedAndCounted) {
  // Lowers the daily limit to 2, so that the third event already exceeds it.
  GameConfig config = GameConfig::fromJson(json::parse(R"({"rules":{"analytics_daily_limit":2}})"));
  server = std::make_unique<TestServer>(GetParam(), config);
  Player p = server->registerPlayer();
  Fields event = server->withSession(p, {{"name", "item-get"}, {"params", R"({"type":"stage-1"})"}});
  EXPECT_EQ(ok("analytics/log.php", event)["result"], "success");
  EXPECT_EQ(ok("analytics/log.php", event)["result"], "success");
  EXPECT_EQ(ok("analytics/log.php", event), (json{{"result", "fail"}, {"reason", "limit reached"}}));
  std::string metrics = server->get("/metrics").raw;
  // Two events were stored and the third refused, so the counter must read 2: refused events are
  // not counted.
  EXPECT_NE(metrics.find("velmora_analytics_events_total{name=\"item-get\"} 2"), std::string::npos) << metrics;
}

TEST_P(Endpoint, AnalyticsBatchesAreStoredOnceAndTheDailyLimitCountsEvents) {
  GameConfig config = GameConfig::fromJson(json::parse(R"({"rules":{"analytics_daily_limit":5}})"));
  server = std::make_unique<TestServer>(GetParam(), config);
  Player p = server->registerPlayer();
  auto batch = [&](const std::string &id, const json &events) {
    return server->withSession(p, {{"batch_id", id}, {"events", events.dump()}});
  };
  const json three = json::array({{{"name", "Controller.play"}},
                                  {{"name", "item-get"}, {"params", {{"type", "stage-1"}}}},
                                  {{"name", "item-get"}, {"params", {{"type", "stage-2"}}}}});
  EXPECT_EQ(ok("analytics/batch.php", batch("b-1", three)), (json{{"result", "success"}, {"stored", 3}}));
  // The answer was lost and the device sends the same batch again: stored once.
  EXPECT_EQ(ok("analytics/batch.php", batch("b-1", three)),
            (json{{"result", "success"}, {"stored", 0}, {"duplicate", true}}));
  // Five a day, counted in events: two of the next three fit, then none.
  EXPECT_EQ(ok("analytics/batch.php", batch("b-2", three))["stored"], 2);
  EXPECT_EQ(ok("analytics/batch.php", batch("b-3", three)), (json{{"result", "fail"}, {"reason", "limit reached"}}));
  Fields single = server->withSession(p, {{"name", "share"}});
  EXPECT_EQ(ok("analytics/log.php", single), (json{{"result", "fail"}, {"reason", "limit reached"}}));
  std::string metrics = server->get("/metrics").raw;
  EXPECT_NE(metrics.find("velmora_analytics_events_total{name=\"item-get\"} 3"), std::string::npos) << metrics;

  struct Bad {
    const char *what;
    Fields fields;
    int status;
  };
  const json many = json::array();
  json tooMany = json::array();
  for (int i = 0; i < 101; ++i) tooMany.push_back({{"name", "e"}});
  for (const Bad &bad : std::vector<Bad>{
           {"no batch id", server->withSession(p, {{"events", three.dump()}}), 400},
           {"a batch id with a quote", batch("b'1", three), 400},
           {"not JSON", server->withSession(p, {{"batch_id", "b-9"}, {"events", "[{"}}), 400},
           {"no events", batch("b-9", many), 400},
           {"an event without a name", batch("b-9", json::array({{{"params", json::object()}}})), 400},
           {"a bad name", batch("b-9", json::array({{{"name", "bad name"}}})), 400},
           {"params not an object", batch("b-9", json::array({{{"name", "a"}, {"params", {1}}}})), 400},
           {"too many events", batch("b-9", tooMany), 413},
       }) {
    EXPECT_EQ(server->post("analytics/batch.php", bad.fields).status, bad.status) << bad.what;
  }
  EXPECT_EQ(ok("analytics/batch.php", {{"uid", p.uid}, {"token", "nope"}, {"batch_id", "b-9"}, {"events", three.dump()}}),
            kUnauthorized);
}

// The lambda turns the backend into the suffix of each test's name. GoogleTest needs these
// suffixes to be unique and made of letters, digits or underscores, which also holds for a backend
// added here.
INSTANTIATE_TEST_SUITE_P(Backends, Endpoint, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

}  // namespace
}  // namespace velmora::server::test
