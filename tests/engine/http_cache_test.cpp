// The answers the engine's HTTP keeps: by URL, within their Cache-Control freshness on the
// platform's clock, revalidated with If-None-Match once stale; what may not be kept goes out
// every time. Against a real loopback server that counts what reaches it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

class HttpCacheTest : public ::testing::Test {
 protected:
  httplib::Server server;
  std::thread thread;
  int port = 0;
  Headless h;
  Http& http = h.platform().network();
  std::mutex mutex;
  std::vector<std::string> seen;  // path + " " + If-None-Match, as the server got them
  std::string version = "1";

  void SetUp() override {
    auto page = [this](const std::string& control, bool tagged) {
      return [this, control, tagged](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        seen.push_back(req.path + " " + req.get_header_value("If-None-Match"));
        const std::string tag = "\"v" + version + "\"";
        if (!control.empty()) res.set_header("Cache-Control", control);
        if (tagged) res.set_header("ETag", tag);
        if (tagged && req.get_header_value("If-None-Match") == tag) {
          res.status = 304;
          return;
        }
        res.set_content("page " + req.path + " v" + version, "text/html");
      };
    };
    server.Get("/fresh", page("public, max-age=60", true));
    server.Get("/tagged", page("no-cache", true));
    server.Get("/untagged", page("max-age=60", false));
    server.Get("/nostore", page("no-store", true));
    server.Get("/plain", page("", false));
    server.Get("/gone", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      seen.push_back(req.path + " " + req.get_header_value("If-None-Match"));
      if (version == "1") {
        res.set_header("Cache-Control", "max-age=1");
        res.set_header("ETag", "\"g\"");
        res.set_content("here", "text/html");
      } else {
        res.status = 404;
        res.set_content("gone", "text/plain");
      }
    });
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  void TearDown() override {
    while (!server.is_running()) std::this_thread::yield();
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  HttpResponse get(const std::string& path, HttpRequest request = {}) {
    HttpResponse got;
    request.url = url(path);
    http.request(request, [&](const HttpResponse& r) { got = r; });
    EXPECT_TRUE(h.settleNetwork());
    return got;
  }
  void setVersion(const std::string& v) {
    std::lock_guard lock(mutex);
    version = v;
  }
  std::vector<std::string> reached() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

TEST_F(HttpCacheTest, a_fresh_answer_is_served_from_the_store_and_revalidated_by_its_tag_once_stale) {
  EXPECT_EQ(get("/fresh").body, "page /fresh v1");
  HttpResponse again = get("/fresh");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "page /fresh v1");
  EXPECT_EQ(again.headers.find("etag")->second, "\"v1\"") << "the kept answer has its headers";
  EXPECT_EQ(reached(), std::vector<std::string>{"/fresh "}) << "the second asking stayed at home";

  h.advance(61 * 1000);  // the platform's clock ages kept answers
  HttpResponse revalidated = get("/fresh");
  EXPECT_EQ(revalidated.status, 200) << "a 304 hands back the kept answer";
  EXPECT_EQ(revalidated.body, "page /fresh v1");
  EXPECT_EQ(get("/fresh").body, "page /fresh v1");
  EXPECT_EQ(reached(), (std::vector<std::string>{"/fresh ", "/fresh \"v1\""})) << "fresh again after the 304";

  h.advance(61 * 1000);
  setVersion("2");
  EXPECT_EQ(get("/fresh").body, "page /fresh v2") << "a changed page replaces the kept one";
  EXPECT_EQ(get("/fresh").body, "page /fresh v2");
  EXPECT_EQ(reached().size(), 3u);
}

TEST_F(HttpCacheTest, what_may_not_be_kept_goes_out_every_time) {
  struct Case {
    const char* path;
    HttpRequest request;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/tagged", {}, {"/tagged ", "/tagged \"v1\""}},  // no-cache: kept, asked about each time
      {"/untagged", {}, {"/untagged "}},                // fresh for a minute, needs no tag
      {"/nostore", {}, {"/nostore ", "/nostore "}},
      {"/plain", {}, {"/plain ", "/plain "}},           // says nothing about freshness
      {"/fresh", {.method = "POST", .body = "x"}, {}},  // not a GET (the server answers POST with 404)
      {"/fresh", {.headers = {{"Cache-Control", "no-cache"}}}, {"/fresh ", "/fresh "}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(mutex);
      seen.clear();
    }
    HttpResponse first = get(c.path, c.request);
    HttpResponse second = get(c.path, c.request);
    EXPECT_EQ(second.status, first.status) << c.path;
    EXPECT_EQ(second.body, first.body) << c.path;
    std::vector<std::string> got = reached();
    if (c.request.method == "POST") {
      EXPECT_EQ(got.size(), 0u) << "POSTs reach no GET handler";
    } else {
      EXPECT_EQ(got, c.expected) << c.path;
    }
  }
}

TEST_F(HttpCacheTest, an_answer_other_than_the_page_drops_the_kept_one) {
  EXPECT_EQ(get("/gone").body, "here");
  h.advance(2000);
  setVersion("2");
  EXPECT_EQ(get("/gone").status, 404);
  HttpResponse after = get("/gone");
  EXPECT_EQ(after.status, 404) << "the 404 is not answered from the old copy";
  EXPECT_EQ(reached(), (std::vector<std::string>{"/gone ", "/gone \"g\"", "/gone "}));
}

}  // namespace
}  // namespace velmora::engine
