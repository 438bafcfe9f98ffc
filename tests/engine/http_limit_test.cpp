// The client refuses answers over its bound (4 MiB unless the request allows more), whether the
// server announces the length or streams the body without one.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

TEST(HttpLimit, AnswersOverTheBoundFailWithoutBeingKept) {
  const std::size_t big = defaultMaxBodyBytes + 1;
  httplib::Server server;
  server.Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(big, 'x'), "application/json");
  });
  server.Get("/streamed", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](std::size_t offset, httplib::DataSink& sink) {
      const std::string piece(std::min<std::size_t>(64 << 10, big - offset), 'y');
      if (!sink.write(piece.data(), piece.size())) return false;
      if (offset + piece.size() >= big) sink.done();
      return true;
    });
  });
  server.set_keep_alive_max_count(1);
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });

  Headless h;
  Http& http = h.platform().network();
  struct Case {
    const char* path;
    std::size_t limit;
    bool refused;
  };
  const Case cases[] = {
      {"/sized", defaultMaxBodyBytes, true},
      {"/streamed", defaultMaxBodyBytes, true},
      {"/sized", big, false},
      {"/streamed", big, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
    std::optional<HttpResponse> got;
    HttpRequest request{.url = "http://127.0.0.1:" + std::to_string(port) + c.path};
    if (c.limit != defaultMaxBodyBytes) request.maxBodyBytes = c.limit;
    http.request(std::move(request), [&](const HttpResponse& r) { got = r; });
    for (int i = 0; i < 500 && !got; ++i) {
      http.waitForCompletion(20);
      http.deliver();
    }
    ASSERT_TRUE(got);
    if (c.refused) {
      EXPECT_EQ(got->status, httpNoConnection);
      EXPECT_TRUE(got->body.empty());
      EXPECT_NE(got->errorMessage.find("answer larger than"), std::string::npos) << got->errorMessage;
    } else {
      EXPECT_EQ(got->status, 200) << got->errorMessage;
      EXPECT_EQ(got->body.size(), big);
    }
  }
  while (!server.is_running()) std::this_thread::yield();
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace velmora::engine
