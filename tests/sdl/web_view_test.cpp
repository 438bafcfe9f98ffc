// The desktop's web views against a loopback HTTP server: a server ad page rendered by litehtml and
// compared with a golden picture, a tap on a link reported with its absolute URL, pictures fetched
// over HTTP, load errors, and the view following its group's moves and fades.
//   VELMORA_UPDATE_GOLDEN=1 build/bin/velmora_sdl_tests --gtest_filter='WebView.*golden*'
#include <gtest/gtest.h>

#include <httplib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/pages/pages.h"
#include "sdl/web_view_layer.h"
#include "sdl/web_view_page.h"
#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

using test::near;

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};

class WebViewTest : public testing::Test {
 protected:
  // Drawn only for the screenshots, as a scripted offscreen run is: taps must not need a frame.
  static DesktopConfig config() {
    DesktopConfig c = test::offscreenConfig();
    c.sdl.drawEveryFrame = false;
    return c;
  }
  WebViewTest() : desktop(config()) {
    test::writePng(dir / "green.png", 40, 40, [](int, int) { return Color{0, 200, 0, 255}; });
    server.Get("/side/velmora/ads/house/interstitial.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(velmora::server::houseAdPage(base(), "interstitial"), "text/html; charset=utf-8");
    });
    server.Get("/links.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body style=\"margin:0\"><a href=\"next.html?x=1\" style=\"display:block;height:100px;"
                      "background:#ff0000\">go</a><a href=\"#close\" style=\"display:block;height:100px\">close</a>"
                      "<img src=\"green.png\" width=\"40\" height=\"40\"></body></html>",
                      "text/html");
    });
    server.Get("/green.png", [this](const httplib::Request&, httplib::Response& res) {
      std::ifstream in(dir / "green.png", std::ios::binary);
      res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "image/png");
    });
    server.set_keep_alive_max_count(1);  // nothing lingers at the end of a test
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~WebViewTest() override {
    server.stop();
    thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string base() const { return origin() + "/side/velmora/"; }
  Display& display() { return desktop.platform().display(); }
  // Frames until every page and picture asked for has arrived and been drawn.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      desktop.advance(17);
      desktop.settleNetwork(5000);
    }
    desktop.advance(17);
  }
  std::unique_ptr<test::Picture> shot() {
    auto p = test::grab(desktop, dir);
    EXPECT_TRUE(p && p->ok());
    return p;
  }
  test::TempDir dir;
  Desktop desktop;
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

TEST_F(WebViewTest, the_servers_house_interstitial_page_matches_its_golden_picture) {
  auto ground = display().newRect(nullptr, 320, 568, 640, 1136);
  ground->fill = Color{255, 245, 248, 255};
  // As the house interstitial shows it: 600 × 500, transparent, centred below the middle.
  auto view = display().newWebView(nullptr, 320, 568 + 75, 600, 500);
  view->hasBackground = false;
  view->request(base() + "ads/house/interstitial.html");
  settle();
  ASSERT_EQ(view->pageState(), WebView::PageState::loaded);
  const std::filesystem::path golden = std::filesystem::path(VELMORA_SDL_GOLDEN_DIR) / "ad_interstitial_page.png";
  const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(desktop.screenshot(golden));
    GTEST_SKIP() << "wrote " << golden;
  }
  auto got = shot();
  test::Picture want(golden);
  ASSERT_TRUE(want.ok()) << "no reference " << golden;
  ASSERT_EQ(got->width(), want.width());
  const test::PictureDiff d = compare(*got, want);
  EXPECT_LT(d.mean, 1.0);
  EXPECT_LT(d.changed, 0.002);
  // The page is laid out and drawn once, however many frames show it.
  const HtmlPage* page = desktop.backend().webViewLayer().page(*view);
  ASSERT_TRUE(page);
  const int layouts = page->layouts();
  const int draws = page->draws();
  for (int i = 0; i < 10; ++i) desktop.advance(17);
  EXPECT_EQ(page->layouts(), layouts);
  EXPECT_EQ(page->draws(), draws);
  EXPECT_FALSE(desktop.backend().webViewsChanged());

  // Its links where the picture shows them: the download button and the inline "关闭".
  std::vector<std::string> links;
  view->addUrlListener([&](const UrlRequestEvent& e) {
    if (e.type == UrlRequestType::link) links.push_back(e.url);
  });
  desktop.tap(320, 827);
  desktop.tap(320, 770);
  EXPECT_EQ(links, (std::vector<std::string>{base() + "ads/house/interstitial.html#close",
                                             base() + "store.php?from=interstitial"}));
}

TEST_F(WebViewTest, a_tap_on_a_link_reports_its_absolute_url_and_remote_pictures_arrive) {
  auto group = display().newGroup();
  auto view = display().newWebView(group, 320, 300, 400, 300);  // top-left corner at (120, 150)
  std::vector<std::string> seen;
  view->addUrlListener([&](const UrlRequestEvent& e) {
    seen.push_back(std::string(urlRequestTypeName(e.type)) + " " + e.url + (e.errorCode ? " error" : ""));
  });
  view->request(origin() + "/links.html");
  settle();
  // Offscreen nothing is drawn until the screenshot; a real window draws every frame.
  if (desktop.backend().isOffscreen()) {
    EXPECT_TRUE(desktop.backend().webViewsChanged()) << "a page arrived, not drawn yet";
  }
  desktop.tap(320, 300);  // the "#close" link, below the red one, before anything was drawn
  auto p = shot();
  EXPECT_FALSE(desktop.backend().webViewsChanged());
  EXPECT_TRUE(near(p->at(200, 200), Color{255, 0, 0, 255}, 8)) << "the link's red block";
  EXPECT_TRUE(near(p->at(140, 370), Color{0, 200, 0, 255}, 8)) << "the picture fetched over HTTP";

  desktop.tap(320, 200);  // the red link
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "loaded " + origin() + "/links.html");
  EXPECT_EQ(seen[1], "link " + origin() + "/links.html#close");
  EXPECT_EQ(seen[2], "link " + origin() + "/next.html?x=1");
  EXPECT_EQ(view->url(), origin() + "/next.html?x=1") << "the link loads in the view";
  settle();
  EXPECT_EQ(seen.back(), "other " + origin() + "/next.html?x=1 error") << "404: a load error";

  // The view moves and fades with its group.
  group->x = 100;
  group->alpha = 0.5;
  view->request(origin() + "/links.html");
  settle();
  p = shot();
  EXPECT_TRUE(near(p->at(300, 200), Color{128, 0, 0, 255}, 12)) << "half faded over black";
  EXPECT_TRUE(near(p->at(150, 200), kBlack)) << "no longer where it was";
  desktop.tap(300, 200);
  EXPECT_EQ(seen.back(), "link " + origin() + "/next.html?x=1");

  // In a window twice the content's size the page is drawn at twice the pixels, where it was.
  view->request(origin() + "/links.html");
  settle();
  desktop.backend().setWindowSize(1280, 2272);
  desktop.advance(17);
  p = shot();
  ASSERT_EQ(p->width(), 1280);
  EXPECT_TRUE(near(p->at(600, 400), Color{128, 0, 0, 255}, 12));
  EXPECT_TRUE(near(p->at(420, 400), kBlack)) << "left of the view (content x 210)";
}

TEST_F(WebViewTest, chinese_text_breaks_without_a_comma_at_the_start_of_a_line) {
  // Five characters fit a line; the comma after the fifth may not start the next one, so the fifth
  // goes down with it.
  const std::string html = "<html><body style=\"margin:0;font-size:20px;color:#000\"><div style=\"width:104px\">"
                           "一二三四五，六七</div></body></html>";
  auto ground = display().newRect(nullptr, 320, 568, 640, 1136);
  ground->fill = kWhite;
  auto view = display().newWebView(nullptr, 320, 568, 300, 200);  // top-left (170, 468)
  view->request("data:text/html," + std::string(html));
  settle();
  auto p = shot();
  int right = 0;
  for (int y = 468; y < 468 + 24; ++y) {
    for (int x = 170; x < 470; ++x) {
      if (!near(p->at(x, y), kWhite, 60)) right = std::max(right, x - 170);
    }
  }
  EXPECT_GT(right, 60) << "four characters on the first line";
  EXPECT_LT(right, 84) << "the fifth went down with its comma";
}

TEST_F(WebViewTest, a_refused_connection_is_a_load_error_and_the_view_stays_blank) {
  auto view = display().newWebView(nullptr, 320, 568, 200, 100);
  int errors = 0;
  view->addUrlListener([&](const UrlRequestEvent& e) { errors += e.errorCode != 0; });
  view->request("http://127.0.0.1:9/nothing.html");
  settle();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(view->pageState(), WebView::PageState::failed);
  auto p = shot();
  EXPECT_TRUE(near(p->at(320, 568), kWhite)) << "an opaque view shows its white ground";
}

}  // namespace
}  // namespace velmora::engine::sdl
