// Web views in the engine: links resolved against the page as a browser does, pages fetched by the
// frame step (200 loads, anything else is a load error), and a followed link loading in the view
// unless a listener took the view away.
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "velmora/engine/headless.h"
#include "velmora/engine/web_view.h"

namespace velmora::engine {
namespace {

TEST(WebView, links_resolve_against_the_page_they_are_on) {
  // Has a directory path, a query and a fragment, so each reference shows what it replaces:
  // "#close" keeps the query, "?y=2" drops the fragment, and "../../" strips house/ and ads/.
  // Surplus ".." steps stop at the root, and dots inside the query of an absolute link stay as
  // they are.
  const std::string page = "http://127.0.0.1:8080/side/velmora/ads/house/interstitial.html?x=1#top";
  struct Case {
    const char* ref;
    const char* expected;
  } cases[] = {
      {"#close", "http://127.0.0.1:8080/side/velmora/ads/house/interstitial.html?x=1#close"},
      {"wall.html", "http://127.0.0.1:8080/side/velmora/ads/house/wall.html"},
      {"../../store.php?from=wall&product=2", "http://127.0.0.1:8080/side/velmora/store.php?from=wall&product=2"},
      {"./a/../b.html", "http://127.0.0.1:8080/side/velmora/ads/house/b.html"},
      {"/store.php", "http://127.0.0.1:8080/store.php"},
      {"?y=2", "http://127.0.0.1:8080/side/velmora/ads/house/interstitial.html?y=2"},
      {"//cdn.example/x.png", "http://cdn.example/x.png"},
      {"https://other.example/p?q=../x", "https://other.example/p?q=../x"},
      {"velmora://open?solt=a&hash=b", "velmora://open?solt=a&hash=b"},
      {"../../../../../../etc", "http://127.0.0.1:8080/etc"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveUrl(page, c.ref), c.expected) << c.ref;
}

class WebViewPages : public ::testing::Test {
 protected:
  WebViewPages() {
    // One request per connection, so no idle connection lingers when the server is stopped.
    server.set_keep_alive_max_count(1);
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) { res.set_content("<p>hi</p>", "text/html"); });
    // Binding happens on the test's thread so that port is known before a test builds a URL; the
    // new thread only serves.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~WebViewPages() override {
    // Stopping first makes the serving thread return; joining before that would wait forever.
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // The frame starts the fetch, and settling then waits for its answer.
  void load() {
    h.advanceFrames(1);
    h.settleNetwork(5000);
  }
  httplib::Server server;
  int port = 0;
  std::thread thread;
  Headless h;
};

TEST_F(WebViewPages, a_page_loads_or_fails_and_a_followed_link_loads_in_the_view) {
  auto view = h.platform().display().newWebView(nullptr, 320, 568, 300, 200);
  std::vector<std::string> seen;
  view->addUrlListener([&](const UrlRequestEvent& e) {
    seen.push_back(std::string(urlRequestTypeName(e.type)) + " " + std::to_string(e.errorCode) + " " + e.url);
  });
  view->request(url("/page.html"));
  load();
  EXPECT_EQ(view->pageState(), WebView::PageState::loaded);
  EXPECT_EQ(view->page(), "<p>hi</p>");
  view->followLink(url("/page.html#more"));
  load();
  // The followed link is still reported to the listener as a "link" event, but the request count
  // stays at one.
  EXPECT_EQ(view->requestCount(), 1) << "an anchor of the page loads nothing";
  view->followLink(url("/gone.html"));
  load();
  EXPECT_EQ(view->pageState(), WebView::PageState::failed);
  EXPECT_EQ(seen, (std::vector<std::string>{"loaded 0 " + url("/page.html"), "link 0 " + url("/page.html#more"),
                                            "link 0 " + url("/gone.html"), "other 404 " + url("/gone.html")}));
  // A listener that takes the view away keeps the link from loading.
  auto other = h.platform().display().newWebView(nullptr, 320, 568, 300, 200);
  other->addUrlListener([&](const UrlRequestEvent& e) {
    // The local pointer keeps the view alive after it is removed, so its request count can still
    // be read.
    if (e.type == UrlRequestType::link) other->removeSelf();
  });
  other->followLink(url("/page.html"));
  EXPECT_EQ(other->requestCount(), 0);
  // Nothing is expected to listen on this port, so there is no HTTP status and the error code is
  // -1, unlike the 404 above.
  view->request("http://127.0.0.1:9/refused");
  load();
  EXPECT_EQ(seen.back().substr(0, 9), "other -1 ") << seen.back();
}

}  // namespace
}  // namespace velmora::engine
