// The push service's stand-in over HTTP, against SQLite and PostgreSQL alike: devices, their tags,
// the long poll, and operators' messages sent from another Push on the same database (as
// `velmora-server push` does from its own process).
#include "server/http/auth.h"
#include "server/rules/push.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace velmora::server::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::steady_clock;


// The pair a device must present with each request after registering; the token proves that the id
// is its own.
struct Device {
  std::string id;
  std::string token;
};

class PushStandIn : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // Tests share the PostgreSQL database: each has an app of its own, so "every device of the
    // app" means this test's devices.
    appKey = randomHex(18);
    GameConfig config = GameConfig::fromJson(json{{"push", {{"app_key", appKey}}}});
    server = std::make_unique<TestServer>(GetParam(), config);
    // The operator's side, as another process on the same database would be.
    operatorPush = std::make_unique<Push>(server->store(), appKey, [] { return std::int64_t{1'767'225'600}; });
  }
  // The operator's Push was built on the server's store, so it has to go before the server does.
  void TearDown() override {
    operatorPush.reset();
    server.reset();
  }

  // Expects 200 unless told otherwise, because refusals such as an unknown app_key or a wrong
  // token also come with 200 and an error in the body. Missing or malformed fields are answered
  // with 400.
  json post(const std::string &path, const Fields &fields, int status = 200) {
    Reply r = server->post("push/" + path, fields);
    EXPECT_EQ(r.status, status) << path << ": " << r.raw;
    return r.body;
  }
  // A field absent from the answer becomes an empty string here, so the test fails on its own
  // checks and not on an exception.
  Device registerDevice(const std::string &platform = "Android") {
    json r = post("register", {{"app_key", appKey}, {"sender", "703322744261"}, {"platform", platform}});
    EXPECT_EQ(r["result"], "success") << r;
    return Device{r.value("push_id", ""), r.value("push_token", "")};
  }
  Fields as(const Device &d, Fields more = {}) {
    Fields f{{"push_id", d.id}, {"push_token", d.token}};
    f.insert(f.end(), more.begin(), more.end());
    return f;
  }
  // By default acknowledges nothing and does not wait, so it simply shows what is pending for the
  // device now.
  json poll(const Device &d, std::int64_t ack = 0, int waitMs = 0) {
    return post("poll", as(d, {{"ack", std::to_string(ack)}, {"wait_ms", std::to_string(waitMs)}}));
  }

  std::string appKey;
  std::unique_ptr<TestServer> server;
  std::unique_ptr<Push> operatorPush;
};

const json kUnauthorized = {{"result", "error"}, {"reason", "unauthorized"}};

// Covers the three outcomes of registering: a new device, a known one that proves itself with its
// token, and a claim to an existing id with the wrong token.
TEST_P(PushStandIn, DevicesRegisterWithTheApplicationKeyAndKeepTheirId) {
  Device d = registerDevice();
  EXPECT_EQ(d.id.size(), 32u);
  EXPECT_EQ(d.token.size(), 32u);

  json again = post("register", {{"app_key", appKey}, {"push_id", d.id}, {"push_token", d.token}});
  EXPECT_EQ(again["push_id"], d.id) << "a known device keeps its id";
  EXPECT_FALSE(again.contains("push_token")) << "and its token";

  // A wrong token is not an error when registering; the caller just gets a different id. The tags
  // and poll requests below do refuse it.
  json stranger = post("register", {{"app_key", appKey}, {"push_id", d.id}, {"push_token", std::string(32, '0')}});
  EXPECT_NE(stranger["push_id"], d.id) << "someone else's id without its token is a new device";

  EXPECT_EQ(post("register", {{"app_key", "another-app"}}), (json{{"result", "error"}, {"reason", "unknown app_key"}}));
  EXPECT_EQ(post("register", {}, 400)["reason"], "missing field: app_key");
  EXPECT_EQ(post("tags", {{"push_id", d.id}, {"push_token", std::string(32, 'f')}}), kUnauthorized);
  EXPECT_EQ(post("poll", {{"push_id", d.id}, {"push_token", std::string(32, 'f')}}), kUnauthorized);
}

TEST_P(PushStandIn, TagsAreReadDeletedAndReplacedPerDevice) {
  Device d = registerDevice();
  Device other = registerDevice();
  // The number 1 goes in and the text "1" comes out. JSON objects compare without regard to key
  // order, so the order in which the tags are written here does not matter.
  EXPECT_EQ(post("send_tags", as(d, {{"tags", R"({"platform":"Android","app_ver":1,"old":"x"})"}}))["tags"],
            (json{{"app_ver", "1"}, {"old", "x"}, {"platform", "Android"}}))
      << "values are kept as text";
  post("send_tags", as(other, {{"tags", R"({"platform":"iPhone OS"})"}}));

  // What the game does with the server's tags: read them, delete them all, send the new ones.
  json current = post("tags", as(d))["tags"];
  // Collects the names of the tags just read; dump() turns the list into the JSON text that the
  // keys field takes.
  json keys = json::array();
  for (const auto &[key, value] : current.items()) keys.push_back(key);
  EXPECT_EQ(post("delete_tags", as(d, {{"keys", keys.dump()}}))["tags"], json::object());
  EXPECT_EQ(post("send_tags", as(d, {{"tags", R"({"platform":"Android","language":"zh"})"}}))["tags"],
            (json{{"language", "zh"}, {"platform", "Android"}}));
  EXPECT_EQ(post("tags", as(other))["tags"], (json{{"platform", "iPhone OS"}})) << "another device's tags stay";

  // Each row breaks one rule: a list where an object belongs, broken JSON, a 65 byte name against
  // a limit of 64, and a number among the names to delete.
  struct Case {
    const char *path;
    Fields fields;
    const char *reason;
  } bad[] = {
      {"send_tags", {{"tags", "[1,2]"}}, "invalid field: tags (a JSON object of tag name to text)"},
      {"send_tags", {{"tags", "{"}}, "invalid field: tags (a JSON object of tag name to text)"},
      {"send_tags", {{"tags", json{{std::string(65, 'k'), "v"}}.dump()}}, "invalid field: tags (tag names are 1 to 64 bytes)"},
      {"delete_tags", {{"keys", R"(["a",1])"}}, "invalid field: keys (a JSON list of tag names)"},
  };
  for (const Case &c : bad) EXPECT_EQ(post(c.path, as(d, c.fields), 400)["reason"], c.reason) << c.path;

  // The device already has 2 tags, so 100 new names would make 102. The change must be refused as
  // a whole, which the next check confirms by finding just the first two.
  json many = json::object();
  for (int i = 0; i < 100; ++i) many["t" + std::to_string(i)] = "v";
  EXPECT_EQ(post("send_tags", as(d, {{"tags", many.dump()}}), 400)["reason"],
            "invalid field: tags (a device keeps at most 100 tags)");
  EXPECT_EQ(post("tags", as(d))["tags"], (json{{"language", "zh"}, {"platform", "Android"}}))
      << "a refused change changes nothing";
}

// A message aimed at one tag value has to wake the poll of the matching device early and leave the
// other device's queue empty.
TEST_P(PushStandIn, AHeldPollGetsAMessageSentToItsTagWithinASecond) {
  Device zh = registerDevice();
  Device en = registerDevice();
  post("send_tags", as(zh, {{"tags", R"({"language":"zh"})"}}));
  post("send_tags", as(en, {{"tags", R"({"language":"en"})"}}));

  // The poll may reach the server before or after the send below; in both cases it must return the
  // message. Its 10 second wait is far above the 1.5 second limit, so running into the time-out
  // would fail the test.
  auto held = std::async(std::launch::async, [&] { return poll(zh, 0, 10000); });
  auto started = steady_clock::now();
  // send() returns the number of devices addressed, here the single one whose language tag is zh.
  EXPECT_EQ(operatorPush->send("限时折扣！", json{{"discount", 1}}, PushTarget{std::make_pair("language", "zh"), {}}), 1);
  json answer = held.get();
  EXPECT_LT(steady_clock::now() - started, milliseconds(1500));
  ASSERT_EQ(answer["messages"].size(), 1u) << answer;
  EXPECT_EQ(answer["messages"][0]["message"], "限时折扣！");
  EXPECT_EQ(answer["messages"][0]["data"], (json{{"discount", 1}}));
  EXPECT_EQ(poll(en)["messages"], json::array()) << "the other tag got nothing";
}

// Follows messages sent while nobody polls: they stay queued per device, keep coming back until
// acknowledged, and then disappear for that device alone.
TEST_P(PushStandIn, AMessageWaitsForAStoppedDeviceAndIsDeliveredOnce) {
  Device d = registerDevice();
  Device gone = registerDevice();
  EXPECT_EQ(operatorPush->send("第一条", nullptr, PushTarget{}), 2) << "no target: every device of the app";
  EXPECT_EQ(operatorPush->send("只给你", nullptr, PushTarget{{}, d.id}), 1);
  // An id that no device has is not an error; the message simply reaches 0 devices.
  EXPECT_EQ(operatorPush->send("没人", nullptr, PushTarget{{}, std::string(32, 'a')}), 0);

  json first = poll(d);
  ASSERT_EQ(first["messages"].size(), 2u);
  EXPECT_EQ(first["messages"][0]["message"], "第一条");
  EXPECT_FALSE(first["messages"][0].contains("data"));
  EXPECT_EQ(first["messages"][1]["message"], "只给你");
  const std::int64_t last = first["messages"][1]["id"].get<std::int64_t>();
  EXPECT_EQ(poll(d)["messages"].size(), 2u) << "unacknowledged messages come again";
  // Acknowledging the last id clears the earlier message as well, so a client needs to send only
  // the highest id it has handled.
  EXPECT_EQ(poll(d, last)["messages"], json::array()) << "acknowledged ones are gone";
  // This device was addressed by the first send only, and the other device's acknowledgement did
  // not touch its copy.
  EXPECT_EQ(poll(gone)["messages"].size(), 1u) << "another device's copy is its own";
}

// Tries each limit from the outside, then sends a message of exactly 1024 bytes to show that the
// limit is inclusive.
TEST_P(PushStandIn, OperatorMessagesOverTheLimitsAreRefused) {
  registerDevice();
  // The size in the last row is that of the JSON text: 2100 letters plus the 8 characters of
  // braces, quotes, key and colon make 2108.
  struct Case {
    std::string message;
    json data;
    const char *error;
  } cases[] = {
      {std::string(1025, 'a'), nullptr, "the message is 1025 bytes, more than the limit of 1024"},
      {"", nullptr, "the message is empty"},
      {"hi", json::array({1}), "the additional data must be a JSON object"},
      {"hi", json{{"k", std::string(2100, 'v')}}, "the additional data is 2108 bytes as JSON, more than the limit of 2048"},
  };
  for (const Case &c : cases) {
    try {
      operatorPush->send(c.message, c.data, PushTarget{});
      // Reached only if send() did not throw, which means an oversized or malformed message got
      // through.
      ADD_FAILURE() << "accepted: " << c.error;
    } catch (const PushError &e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  EXPECT_EQ(operatorPush->send(std::string(1024, 'a'), nullptr, PushTarget{}), 1) << "the limit itself is fine";
}

// Calls Push directly, without HTTP, and runs through the three ways a wait can end: time-out,
// message, and stop. The callback must run once in each.
TEST_P(PushStandIn, WaitCallsDoneExactlyOnceAndStopAnswersHeldWaits) {
  Device d = registerDevice();
  struct Case {
    const char *name;
    int timeoutMs;
    bool sendFirst;
    bool stop;
    std::size_t messages;
  } cases[] = {{"time-out with nothing", 60, false, false, 0},
               {"a waiting message at once", 10000, true, false, 1},
               {"held, then the service stops", 20000, false, true, 0}};
  for (const Case &c : cases) {
    // Counts every call, while the promise is set only on the first: setting it twice would throw
    // inside the callback and hide the second call that this test looks for.
    std::atomic<int> calls{0};
    std::promise<std::size_t> got;
    auto future = got.get_future();
    {
      // Each case gets its own Push on the server's store, so stopping it leaves the fixture's
      // operatorPush alone.
      Push push(server->store(), appKey, [] { return std::int64_t{0}; }, PushLimits{}, milliseconds(20));
      // Sent before the wait begins, so the message is already there and the wait has no reason to
      // last.
      if (c.sendFirst) push.send("m", nullptr, PushTarget{{}, d.id});
      push.wait(d.id, milliseconds(c.timeoutMs), [&](PushNotes notes) {
        if (calls++ == 0) got.set_value(notes.size());
      });
      auto started = steady_clock::now();
      if (c.stop) push.stop();
      // The number of messages handed over tells the cases apart. The two long waits, 10 and 20
      // seconds, must end within 2 seconds, so a time-out cannot pass for a delivery or a stop.
      EXPECT_EQ(future.get(), c.messages) << c.name;
      EXPECT_LT(steady_clock::now() - started, milliseconds(2000)) << c.name;
      // Leaving the block stops the service and joins its watcher: no late second call.
    }
    EXPECT_EQ(calls.load(), 1) << c.name;
    poll(d, 1'000'000);  // acknowledges everything for the next case
  }
}

// With room for one held poll, two are started together: one must be held, and the other sent away
// with a hint when to retry.
TEST_P(PushStandIn, PollsBeyondTheHeldLimitAreToldToComeBackLater) {
  // One held poll at most: each holds a worker thread the game's own requests need.
  registerDevice();  // the first server is serving (stopping one that has not started yet would hang)
  // The limit is read from the configuration when the server is built, so both objects are
  // replaced, in the same order as in TearDown.
  operatorPush.reset();
  server.reset();
  server = std::make_unique<TestServer>(GetParam(),
                                        GameConfig::fromJson(json{{"push", {{"app_key", appKey}, {"held_polls", 1}}}}));
  operatorPush = std::make_unique<Push>(server->store(), appKey, [] { return std::int64_t{1'767'225'600}; });
  Device a = registerDevice();
  Device b = registerDevice();
  // Both polls ask for 10 seconds, so one that is ready within the 3 second deadline below was not
  // held.
  auto first = std::async(std::launch::async, [&] { return poll(a, 0, 10000); });
  auto second = std::async(std::launch::async, [&] { return poll(b, 0, 10000); });
  // Whichever came second is answered at once.
  auto deadline = steady_clock::now() + milliseconds(3000);
  // Waits up to 10 ms on each poll in turn until one is ready. Which one loses depends on timing,
  // so the test accepts either.
  while (first.wait_for(milliseconds(10)) != std::future_status::ready &&
         second.wait_for(milliseconds(10)) != std::future_status::ready && steady_clock::now() < deadline) {
  }
  bool firstDone = first.wait_for(milliseconds(0)) == std::future_status::ready;
  // References, so the rest of the test can speak of the busy and the held poll without caring
  // which device is which.
  std::future<json> &busy = firstDone ? first : second;
  std::future<json> &heldPoll = firstDone ? second : first;
  ASSERT_EQ(busy.wait_for(milliseconds(0)), std::future_status::ready) << "one poll was not held";
  // Being turned away still counts as success with an empty list; retry_ms tells the client to
  // come back after 5 seconds.
  EXPECT_EQ(busy.get(), (json{{"result", "success"}, {"messages", json::array()}, {"retry_ms", 5000}}));
  // Has no target, so it goes to both devices; the poll still held is released by its own copy,
  // and as a normal answer it carries no retry_ms.
  operatorPush->send("都收到", nullptr, PushTarget{});
  json released = heldPoll.get();
  ASSERT_EQ(released["messages"].size(), 1u);
  EXPECT_FALSE(released.contains("retry_ms"));
}

// Runs every test above once per backend, with the backend's name in the test name so that a
// failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Backends, PushStandIn, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

}  // namespace
}  // namespace velmora::server::test
