/*
 * Runs the engine's Http client against a local httplib server and checks when, where and with
 * what result each request completes. A test queues a request with a callback, and the answer then
 * waits until the event thread collects it. Tests collect by calling waitForCompletion() and
 * deliver() themselves, by settleNetwork(), which does both, or by stepping a frame. The server
 * runs on its own thread, and the release flag is the one piece of state that its slow handler
 * shares with the test body.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "temp_dir.h"
#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

// A real HTTP server on an ephemeral loopback port, started per test.
class HttpTest : public ::testing::Test {
 protected:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  Headless h;
  // Refers to an object inside h, so it has to be declared after h: members are initialised in
  // declaration order.
  Http& http = h.platform().network();
  // Set by the test thread and polled by the server thread in /slow, hence atomic.
  std::atomic<bool> release{false};

  void SetUp() override {
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Sends the received content type back in another header, so a test can see what the client
      // really put on the wire.
      res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
      res.set_content(req.body, "application/json");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    server.Get("/picture.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("PNGDATA"), "image/png");
    });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Holds the answer back until release is set, or for at most 300 x 10 ms = 3 s, so a
      // forgotten release cannot hang the handler for good.
      for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    server.set_keep_alive_max_count(1);  // no idle connection holds up stop()
    // The system picks the free port, so parallel runs do not collide on a fixed number.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    // bind_to_any_port already listens, so clients may connect before the accept loop runs.
  }
  void TearDown() override {
    // Has to come before stop() and join(), otherwise a /slow handler still in its loop would hold
    // up the shutdown.
    release = true;
    while (!server.is_running()) std::this_thread::yield();  // stop() before listen would be lost
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_F(HttpTest, post_sends_headers_and_body_and_completes_on_the_event_thread) {
  std::optional<HttpResponse> got;
  const auto caller = std::this_thread::get_id();
  std::thread::id deliveredOn;
  http.request({.method = "POST", .url = url("/echo"), .headers = {{"Content-Type", "application/x-velmora-test"}},
                .body = "{\"uid\":1}"},
               [&](const HttpResponse& r) {
                 got = r;
                 deliveredOn = std::this_thread::get_id();
               });
  EXPECT_EQ(http.inFlight(), 1u);
  // Returns once an answer is ready but runs no callback. That leaves room to check below that got
  // is still empty until deliver() is called.
  ASSERT_TRUE(http.waitForCompletion(5000));
  EXPECT_FALSE(got) << "nothing is delivered before the event thread asks";
  EXPECT_EQ(http.deliver(), 1u);
  ASSERT_TRUE(got);
  EXPECT_EQ(deliveredOn, caller);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "{\"uid\":1}");
  // The server set this header with capitals, while the lookup uses lower case.
  EXPECT_EQ(got->headers.find("x-seen-type")->second, "application/x-velmora-test");
  EXPECT_EQ(http.inFlight(), 0u);
}

TEST_F(HttpTest, an_http_error_status_is_an_answer_not_a_failure) {
  int status = 0;
  http.request({.url = url("/missing")}, [&](const HttpResponse& r) { status = r.status; });
  ASSERT_TRUE(h.settleNetwork());
  EXPECT_EQ(status, 404);
}

TEST_F(HttpTest, a_refused_connection_completes_with_a_negative_status) {
  // A port that is bound but not listening refuses connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so sin_port is 0 and bind() picks a free port; getsockname() then reads back which one
  // it was. The socket stays open until the request has completed, which keeps another process
  // from taking the port and answering on it.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int closedPort = ntohs(addr.sin_port);
  std::optional<HttpResponse> got;
  http.request({.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/x"}, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(h.settleNetwork());
  ASSERT_TRUE(got);
  EXPECT_LT(got->status, 0);
  EXPECT_TRUE(got->isError());
  EXPECT_FALSE(got->errorMessage.empty());
  ::close(fd);
}

TEST_F(HttpTest, a_timeout_completes_with_the_timed_out_status) {
  int status = 0;
  // The 100 ms limit is far below the 3 s that /slow can take, and release stays false, so the
  // timeout is reached first.
  http.request({.url = url("/slow"), .timeoutMs = 100}, [&](const HttpResponse& r) { status = r.status; });
  ASSERT_TRUE(h.settleNetwork());
  EXPECT_EQ(status, httpTimedOut);
}

TEST_F(HttpTest, a_cancelled_request_never_completes) {
  bool called = false;
  auto handle = http.request({.url = url("/slow")}, [&](const HttpResponse&) { called = true; });
  http.cancel(handle);
  EXPECT_EQ(http.inFlight(), 0u);
  // Lets the handler finish, so a late answer has its chance to arrive in the 100 ms wait. The
  // test would prove little if the server were still holding the answer back.
  release = true;
  EXPECT_FALSE(http.waitForCompletion(100));
  http.deliver();
  EXPECT_FALSE(called);
}

TEST_F(HttpTest, a_background_request_is_not_waited_for_but_still_completes) {
  std::string background;
  bool echoed = false;
  http.request({.url = url("/slow"), .background = true}, [&](const HttpResponse& r) { background = r.body; });
  http.request({.method = "POST", .url = url("/echo"), .body = "x"}, [&](const HttpResponse&) { echoed = true; });
  EXPECT_EQ(http.inFlight(), 1u) << "only the echo counts";
  ASSERT_TRUE(h.settleNetwork(5000)) << "settling does not wait for the long request";
  EXPECT_TRUE(echoed);
  EXPECT_EQ(background, "");
  release = true;
  // At most 50 rounds of up to 100 ms each, about 5 s. The loop is needed because settleNetwork()
  // ignores background requests, and the callback writes to a local variable, so it should run
  // before the test returns.
  for (int i = 0; i < 50 && background.empty(); ++i) {
    http.waitForCompletion(100);
    http.deliver();
  }
  EXPECT_EQ(background, "late");
  EXPECT_EQ(http.inFlight(), 0u);
}

TEST_F(HttpTest, many_requests_at_once_each_complete_exactly_once) {
  std::vector<int> calls(40, 0);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Captures i by value because the loop variable has moved on by the time the callback runs.
    // Each body carries its own index, so a swapped answer fails the comparison and a repeated one
    // leaves a 2 in calls.
    http.request({.method = "POST", .url = url("/echo"), .body = std::to_string(i)}, [&calls, i](const HttpResponse& r) {
      EXPECT_EQ(r.body, std::to_string(i));
      ++calls[i];
    });
  }
  EXPECT_EQ(http.inFlight(), calls.size());
  ASSERT_TRUE(h.settleNetwork(10000));
  EXPECT_EQ(calls, std::vector<int>(40, 1));
}

TEST_F(HttpTest, completions_arrive_during_the_frame_step) {
  int status = 0;
  http.request({.url = url("/missing")}, [&](const HttpResponse& r) { status = r.status; });
  ASSERT_TRUE(http.waitForCompletion(5000));
  EXPECT_EQ(status, 0);
  // One frame step delivers waiting answers by itself, with no explicit deliver().
  h.advanceFrames(1);
  EXPECT_EQ(status, 404);
}

TEST_F(HttpTest, a_download_lands_in_the_file_atomically) {
  TempDir tmp;
  std::optional<HttpResponse> got;
  // With downloadTo set, the content goes to the file: got->file is filled and got->body stays
  // empty.
  http.request({.url = url("/picture.png"), .downloadTo = tmp.path() / "picture.png"},
               [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(h.settleNetwork());
  ASSERT_TRUE(got && got->file);
  EXPECT_EQ(got->status, 200);
  EXPECT_TRUE(got->body.empty());
  Storage s;
  s.setRoot(BaseDir::temporary, tmp.path());
  EXPECT_EQ(s.readText("picture.png", BaseDir::temporary), "PNGDATA");
}

}  // namespace
}  // namespace velmora::engine
