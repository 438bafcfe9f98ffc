// The push service against what the outside can hand it: a saved registration of the wrong shape
// and service answers of the wrong shape on every path. Nothing may throw out of a callback, a
// damaged registration falls back to its previous good copy, and a bad answer counts as a failure.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "temp_dir.h"
#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

constexpr const char* kDocument = PushService::registrationDocument;

class PushDocumentTest : public ::testing::Test {
 protected:
  TempDir tmp;
  Headless h;
  Storage& storage = h.platform().storage();
  PushService& push = h.platform().push();

  void SetUp() override { storage.setRoot(BaseDir::documents, tmp.path()); }
};

TEST_F(PushDocumentTest, a_registration_of_the_wrong_shape_falls_back_to_its_previous_copy) {
  const std::string previous = R"({"push_id":"old","push_token":"tok","ack":3})";
  struct Case {
    const char* saved;
    bool withPrevious;
    const char* pushId;
  };
  const Case cases[] = {
      {R"({"push_id":5,"push_token":"t"})", true, "old"},
      {R"({"push_id":"p","push_token":[1]})", true, "old"},
      {R"({"push_id":"p","push_token":"t","ack":"7"})", true, "old"},
      {R"({"push_id":"p","push_token":"t","ack":-2})", true, "old"},
      {R"([1,2])", true, "old"},
      {"not json", true, "old"},
      {R"({"push_id":{"a":1},"push_token":null})", false, ""},
      {R"({"push_id":"p","push_token":"t","ack":4})", true, "p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    Headless fresh;
    fresh.platform().storage().setRoot(BaseDir::documents, tmp.path());
    Storage& files = fresh.platform().storage();
    files.remove(std::string(kDocument) + ".prev");
    ASSERT_EQ(files.writeText(kDocument, c.saved), StorageError::ok);
    if (c.withPrevious) {
      ASSERT_EQ(files.writeText(std::string(kDocument) + ".prev", previous), StorageError::ok);
    }
    fresh.platform().push().start("key", "1", {});  // no service URL: nothing leaves the machine
    EXPECT_EQ(fresh.platform().push().pushId(), c.pushId);
  }
}

// A scripted push service on an ephemeral loopback port: each path answers what the test set.
class PushAnswerTest : public PushDocumentTest {
 protected:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::map<std::string, std::string> answers;
  std::map<std::string, int> asked;

  void SetUp() override {
    PushDocumentTest::SetUp();
    server.Post(R"(/push/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const std::string path = req.matches[1];
      ++asked[path];
      auto it = answers.find(path);
      res.set_content(it == answers.end() ? std::string(R"({"result":"success"})") : it->second,
                      "application/json");
    });
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    push.setServiceUrl("http://127.0.0.1:" + std::to_string(port) + "/push");
  }
  void TearDown() override {
    push.stop();
    while (!server.is_running()) std::this_thread::yield();
    server.stop();
    thread.join();
  }
  void answer(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex);
    answers[path] = body;
  }
  int count(const std::string& path) {
    std::lock_guard lock(mutex);
    return asked[path];
  }
  // Delivers answers (and steps the virtual clock past retry delays) until `done` holds; a poll
  // is a background request, so each step also waits a little for an answer on the way.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      h.platform().network().waitForCompletion(10);
      h.advance(1100);
    }
    return done();
  }
  std::size_t errors() const {
    std::size_t n = 0;
    for (const PushRecord& r : push.log()) n += r.action == "error";
    return n;
  }
};

TEST_F(PushAnswerTest, wrong_shaped_register_answers_are_failures_that_are_retried) {
  const char* bad[] = {
      R"({"result":1,"push_id":"p"})",          R"({"result":["success"]})",
      R"([{"result":"success"}])",               R"("success")",
      R"({"result":"success","push_id":7})",    R"({"result":"success","push_id":""})",
      R"({"result":"success","push_id":null})", R"({"result":{"a":"success"},"push_id":"p"})",
  };
  for (const char* body : bad) {
    SCOPED_TRACE(body);
    const int before = count("register");
    answer("register", body);
    if (!push.started()) push.start("key", "1", {});
    ASSERT_TRUE(pumpUntil([&] { return count("register") >= before + 2; })) << "the registration is retried";
    EXPECT_TRUE(push.pushId().empty());
  }
  answer("poll", R"({"result":"success","retry_ms":60000})");
  answer("register", R"({"result":"success","push_id":"p1","push_token":7,"tags":[1]})");
  ASSERT_TRUE(pumpUntil([&] { return push.pushId() == "p1"; }));
  EXPECT_TRUE(push.tags().is_object()) << "tags that are no object are left alone";
  EXPECT_GE(errors(), std::size(bad));
}

TEST_F(PushAnswerTest, wrong_shaped_poll_and_tag_answers_hand_on_nothing_and_throw_nothing) {
  answer("register", R"({"result":"success","push_id":"p1","push_token":"t1","tags":{"a":"1"}})");
  answer("poll", R"({"result":"success","retry_ms":60000})");
  push.start("key", "1", {});
  ASSERT_TRUE(pumpUntil([&] { return push.pushId() == "p1" && count("poll") >= 1; }));

  const char* polls[] = {
      R"({"result":"success","messages":{"id":1},"retry_ms":60000})",
      R"({"result":"success","messages":[3,"x",null,{"id":"2"},{"id":1.5}],"retry_ms":60000})",
      R"({"result":"success","messages":[{"id":9,"message":5,"data":[1]}],"retry_ms":"soon"})",
      R"({"result":"success","messages":[],"retry_ms":1e300})",
      R"({"result":7})",
  };
  int polled = count("poll");
  for (const char* body : polls) {
    SCOPED_TRACE(body);
    answer("poll", body);
    // The poll waiting on its retry is let go by advancing past the longest delay.
    ASSERT_TRUE(pumpUntil([&] { return count("poll") > polled; }));
    for (int i = 0; i < 60; ++i) h.advance(1000);
    polled = count("poll");
  }
  EXPECT_EQ(push.received(), 1u) << "only the message with a whole-number id is handed on";
  ASSERT_FALSE(push.log().empty());
  for (const PushRecord& r : push.log()) {
    if (r.action == "message") {
      EXPECT_EQ(r.detail["message"], "") << "a message that is no text reads as empty";
    }
  }

  for (const char* body : {R"({"result":"success","tags":5})", R"({"result":"success","tags":"a"})",
                           R"({"result":true,"tags":{}})", R"([])"}) {
    SCOPED_TRACE(body);
    for (const char* path : {"tags", "delete_tags", "send_tags"}) answer(path, body);
    std::optional<std::optional<Json>> got;
    std::optional<bool> deleted, sent;
    push.getTags([&](std::optional<Json> tags) { got = std::move(tags); });
    push.deleteTags({"a"}, [&](bool ok) { deleted = ok; });
    push.sendTags(Json{{"b", 2}}, [&](bool ok) { sent = ok; });
    ASSERT_TRUE(pumpUntil([&] { return got && deleted && sent; }));
    EXPECT_FALSE(got->has_value());
    EXPECT_TRUE(push.tags().is_object());
    EXPECT_EQ(push.tags()["a"], "1") << "the known tags stay as they were";
  }
}

}  // namespace
}  // namespace velmora::engine
