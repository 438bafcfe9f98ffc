// House ads and web-view ads against a real velmora-server with its stock ad configuration: the
// pages are fetched by the engine's web views, links are tapped as the desktop's web view reports
// them, and the rewarded video's session is checked on the app-opening URL.
#include "game/plugin/ads.h"

#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/module/settings.h"
#include "game/plugin/analytics.h"
#include "support/ads_player.h"
#include "support/game_fixture.h"

#include <velmora/engine/digest.h>
#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace velmora::game {
namespace {

// Each test gets its own server process and a registered user, and starts with the house
// interstitial already loaded off screen. Tests then show a slot, run frames or settle the
// network, and play the player's tap with navigate().
class WebAdsServerTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    addPicture("Images/ads/popup.jpg", 620, 700);
    addPicture("Images/ads/close.png", 72, 72);
    addPicture("Images/ads/ads.png", 210, 210);
    addPicture("Plugin/ads/Images/closeIcon.png", 64, 64);
    server_ = std::make_unique<testing::ServerProcess>();
    // The address has to be set before the registration and the ad setup, which both talk to this
    // server.
    mainConfig().urlBase = server_->baseUrl();
    user_model().registerUser();
    settle();
    // A missing id means the registration did not come back. The assertion then ends SetUp and the
    // test body is not run.
    ASSERT_FALSE(field(userInfoData(), "id").is_null());
    ads().init();
    settle();
    ASSERT_TRUE(ads().ready);
    // init() has created the preloaded interstitial, but its page is fetched only when a frame
    // runs.
    load();
  }
  void TearDown() override {
    // One test sets web_ad_host. Default settings are put back here so that the next test does not
    // inherit it.
    setSettings(Settings{});
    GameTest::TearDown();
  }
  // One frame starts the fetches of new web views; then their pages arrive.
  void load() {
    headless().advanceFrames(1);
    settle();
  }
  // The web-view adapter's view of a slot, else the house ad's.
  std::shared_ptr<engine::WebView> view(const std::string& slot) {
    // The full name, such as "webviewAds:footer", must match. A slot shown by neither adapter
    // gives null, which the tests use to check that an ad is gone.
    for (const char* adapter : {"webviewAds:", "tavikAds:"}) {
      for (const auto& v : headless().webViews()) {
        if (v->name == adapter + slot) return v;
      }
    }
    return nullptr;
  }
  // Needs a view in the slot; check view(slot) first, as there is no test for null here.
  engine::Bounds box(const std::string& slot) { return view(slot)->contentBounds(); }
  std::vector<std::string> urls() const { return headless_->openedUrls(); }
  std::unique_ptr<testing::ServerProcess> server_;
};

TEST_F(WebAdsServerTest, the_house_interstitial_is_preloaded_off_screen_and_shown_without_loading) {
  auto preloaded = ads().tavikAds.viewOf("interstitial");
  ASSERT_TRUE(preloaded);
  EXPECT_EQ(preloaded->url(), server_->baseUrl() + "ads/house/interstitial.html");
  EXPECT_EQ(preloaded->x, 2 * 640) << "off screen";
  EXPECT_EQ(preloaded->pageState(), engine::WebView::PageState::loaded) << "loaded from the server at init";
  EXPECT_NE(preloaded->page().find("#close"), std::string::npos);

  testing::EventRecorder events(ads());
  ads().show("charge_footer", Json{{"x", 0}, {"y", 946}, {"width", 640}, {"height", 100}});
  load();
  ASSERT_TRUE(view("charge_footer"));
  ads().show("interstitial");
  headless().advance(799);
  EXPECT_FALSE(ads().tavikAds.is_shown_interstitial) << "house interstitials wait 800 ms";
  headless().advance(1 + TavikAds::interstitialGrowMs + 20);
  ASSERT_TRUE(ads().tavikAds.is_shown_interstitial);
  EXPECT_EQ(ads().tavikAds.viewOf("interstitial"), preloaded);
  EXPECT_EQ(preloaded->requestCount(), 1) << "the first show needs no loading";
  EXPECT_EQ(preloaded->x, 320);
  EXPECT_EQ(preloaded->y, 1136 / 2 + 75);
  EXPECT_FALSE(view("charge_footer")) << "the house ad takes the others down";
  ASSERT_FALSE(events.events().empty());
  EXPECT_EQ(events.events().back()["phase"], "showed");
  EXPECT_EQ(events.events().back()["type"], "tavikAds");
}

TEST_F(WebAdsServerTest, interstitial_links_and_options_kept_for_later_shows) {
  ads().show("charge_footer", Json{{"x", 0}, {"y", 946}, {"width", 640}, {"height", 100}});
  ads().show("interstitial", Json{{"width", 500}});
  headless().advance(1000);
  auto shown = ads().tavikAds.viewOf("interstitial");
  ASSERT_TRUE(shown && ads().tavikAds.is_shown_interstitial);
  EXPECT_EQ(shown->width, 500);
  // "html#" with "close" closes without the browser.
  headless().navigate(shown, shown->url() + "#close");
  EXPECT_FALSE(ads().tavikAds.is_shown_interstitial);
  EXPECT_TRUE(urls().empty());
  headless().advance(TavikAds::interstitialFadeMs + 20);
  load();
  EXPECT_TRUE(view("charge_footer")) << "closing puts the others back";
  auto next = ads().tavikAds.viewOf("interstitial");
  ASSERT_TRUE(next);
  EXPECT_NE(next, shown) << "the next one is preloaded after the close";
  EXPECT_EQ(next->pageState(), engine::WebView::PageState::loaded);

  ads().show("interstitial");
  headless().advance(1000);
  ASSERT_TRUE(ads().tavikAds.is_shown_interstitial);
  EXPECT_EQ(next->width, 500) << "the options stay for every later show";
  // Any other page opens the browser and closes the ad.
  const std::string store = server_->baseUrl() + "store.php?from=interstitial";
  headless().navigate(next, store);
  EXPECT_EQ(urls(), (std::vector<std::string>{store}));
  EXPECT_FALSE(ads().tavikAds.is_shown_interstitial);
}

TEST_F(WebAdsServerTest, a_scene_change_under_a_house_interstitial_brings_no_ads_back) {
  ads().show("charge_footer", Json{{"x", 0}, {"y", 946}, {"width", 640}, {"height", 100}});
  ads().show("interstitial");
  headless().advance(1000);
  ASSERT_TRUE(ads().tavikAds.is_shown_interstitial);
  ASSERT_FALSE(view("charge_footer"));
  sceneflow().purgeAll();
  EXPECT_FALSE(ads().tavikAds.is_shown_interstitial);
  EXPECT_FALSE(view("charge_footer")) << "the footer the interstitial hid stays down";
  EXPECT_TRUE(ads().showing_ads.empty());
}

TEST_F(WebAdsServerTest, the_pellow_background_follows_x_and_its_links_leave_the_ad_in_place) {
  ads().show("pellow", Json{{"x", 200}});
  load();
  auto pellow = view("pellow");
  ASSERT_TRUE(pellow);
  auto background = headless().findByImage("Images/ads/ads.png");
  ASSERT_TRUE(background);
  // The background lies 35 to the right of the given x, 200 + 35, and shares the view's height on
  // the screen.
  EXPECT_EQ(background->x, 235);
  EXPECT_EQ(background->y, pellow->y);
  EXPECT_EQ(pellow->y, 190);
  EXPECT_EQ(pellow->pageState(), engine::WebView::PageState::loaded);
  const std::string store = server_->baseUrl() + "store.php?from=pellow";
  headless().navigate(pellow, store);
  EXPECT_EQ(urls(), (std::vector<std::string>{store}));
  EXPECT_EQ(view("pellow"), pellow) << "the ad stays";
  // The link was handed to the browser and the view did not follow it, so the ad still shows its
  // own page.
  EXPECT_EQ(pellow->url(), server_->baseUrl() + "ads/house/pellow.html") << "showing its own page";
  ads().show("pellow");
  EXPECT_EQ(headless().webViews().size(), 2u) << "a second show while shown does nothing (interstitial + pellow)";
}

TEST_F(WebAdsServerTest, the_wall_slides_in_from_the_right_and_out_to_the_right) {
  testing::EventRecorder events(ads());
  ads().show("wall");
  auto wall = view("wall");
  ASSERT_TRUE(wall);
  // 1.5 * 640 = 960 is one full width to the right of the resting place at 320, so the wall starts
  // outside the picture.
  EXPECT_EQ(wall->x, 1.5 * 640);
  EXPECT_EQ(wall->y, 1136 / 2);
  EXPECT_TRUE(wall->hasBackground);
  headless().advance(TavikAds::wallSlideMs + 20);
  EXPECT_EQ(wall->x, 320);
  // Lets the wall's page arrive before its close link is followed.
  settle();
  headless().navigate(wall, wall->url() + "#close");
  // Half the slide time catches the wall on its way. The full time after it makes one and a half
  // slides, enough to reach the end and have the view removed.
  headless().advance(TavikAds::wallSlideMs / 2);
  EXPECT_GT(wall->x, 320);
  headless().advance(TavikAds::wallSlideMs);
  EXPECT_EQ(wall->x, 1.5 * 640) << "back where it came from";
  EXPECT_TRUE(wall->isRemoved());
  EXPECT_TRUE(urls().empty());
  std::vector<std::string> phases;
  for (const Event& e : events.events()) phases.push_back(toText(e["phase"]));
  // The whole list is compared, so a doubled or extra event would fail as well as a missing one.
  EXPECT_EQ(phases, (std::vector<std::string>{"showed", "closed"}));
}

TEST_F(WebAdsServerTest, the_affiliate_panel_opens_products_in_the_browser) {
  ads().show("affiliate");
  auto panel = view("affiliate");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->width, 540);
  // The panel is there at once but starts at a tenth of its size and reaches full scale only after
  // the growing time.
  EXPECT_EQ(panel->xScale, 0.1);
  headless().advance(TavikAds::affiliateGrowMs + 20);
  EXPECT_EQ(panel->xScale, 1);
  settle();
  const std::string product = server_->baseUrl() + "store.php?product=2";
  headless().navigate(panel, product);
  EXPECT_EQ(urls(), (std::vector<std::string>{product}));
  EXPECT_EQ(panel->xScale, 0.1) << "shrunk at once";
  // The view outlives the tap for a while; it is removed only after the same time has passed
  // again.
  headless().advance(TavikAds::affiliateGrowMs + 20);
  EXPECT_TRUE(panel->isRemoved());
}

TEST_F(WebAdsServerTest, web_view_slots_take_their_defaults_with_the_options_in_place) {
  mainConfig()._H = 1136;
  // Gives these two slots their pages. No default exists for the charge_footer slot used at the
  // end.
  ads().webviewAds.init({{"footer", server_->baseUrl() + "ads/banner.html?slot=footer"},
                         {"interstitial", server_->baseUrl() + "ads/banner.html?slot=interstitial"}});
  // Only y is given. The defaults supply x 0, width 640 and height 100, which makes the box 0, 900
  // to 640, 1000.
  ads().webviewAds.show("footer", Json{{"y", 900}});
  ads().webviewAds.show("interstitial");
  load();
  struct Case {
    const char* slot;
    // The four numbers are left, top, right and bottom, so the footer's height is 1000 - 900 =
    // 100.
    engine::Bounds expected;
  } cases[] = {{"footer", {0, 900, 640, 1000}}, {"interstitial", {0, 0, 640, 1136}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(view(c.slot)) << c.slot;
    const engine::Bounds b = box(c.slot);
    EXPECT_EQ(b.xMin, c.expected.xMin) << c.slot;
    EXPECT_EQ(b.yMin, c.expected.yMin) << c.slot;
    EXPECT_EQ(b.width(), c.expected.width()) << c.slot;
    EXPECT_EQ(b.height(), c.expected.height()) << c.slot;
    EXPECT_EQ(view(c.slot)->pageState(), engine::WebView::PageState::loaded) << c.slot;
  }
  // Caught by hand because the text of the error is checked too, not just its type.
  try {
    ads().webviewAds.show("charge_footer", Json{{"y", 900}});
    ADD_FAILURE() << "a slot without a default needs the whole rectangle";
  } catch (const testing::FatalError& error) {
    EXPECT_STREQ(error.what(), "ERROR : 座標、サイズが指定されていません");
  }
}

TEST_F(WebAdsServerTest, a_banner_link_opens_the_browser_and_reloads_the_ad_in_place) {
  const Json rect{{"x", 0}, {"y", 946}, {"width", 640}, {"height", 100}};
  ads().show("charge_footer", rect);
  load();
  auto banner = view("charge_footer");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->url(), server_->baseUrl() + "ads/banner.html?slot=charge_footer");
  // The address differs from the banner's page by the missing query and the "#top". It must
  // neither reach the browser nor cost the view.
  headless().navigate(banner, server_->baseUrl() + "ads/banner.html#top");
  EXPECT_EQ(view("charge_footer"), banner) << "an anchor link stays in the view";
  EXPECT_TRUE(urls().empty());
  const std::string store = server_->baseUrl() + "store.php?from=charge_footer";
  headless().navigate(banner, store);
  EXPECT_EQ(urls(), (std::vector<std::string>{store}));
  // The ad is not reloaded inside the old view: that one is removed and a new view takes the slot
  // with the same page and rectangle.
  EXPECT_TRUE(banner->isRemoved());
  auto again = view("charge_footer");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->url(), server_->baseUrl() + "ads/banner.html?slot=charge_footer");
  EXPECT_EQ(again->contentBounds().yMin, 946) << "shown again with the remembered rectangle";
  const auto& events = analytics().events();
  // Guards the size() - 2 below, which would wrap round to a huge index with fewer than two
  // events.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back().name, "ads-show");
  // The tap is logged before the ad is shown again, so the action is next to last. Its url is cut
  // down to the part behind the server's base address.
  EXPECT_EQ(events[events.size() - 2].name, "ads-action");
  EXPECT_EQ(events[events.size() - 2].params["url"], "store.php?from=charge_footer");
}

TEST_F(WebAdsServerTest, a_page_that_fails_to_load_is_reported_to_the_adapter) {
  ads().webviewAds.init({{"footer", server_->baseUrl() + "ads/missing.html"}});
  std::vector<engine::UrlRequestEvent> seen;
  ads().webviewAds.show("footer");
  // The listener has to be added before load(), since the first frame starts the fetch and the
  // answer could otherwise pass unseen.
  view("footer")->addUrlListener([&](const engine::UrlRequestEvent& e) { seen.push_back(e); });
  load();
  ASSERT_EQ(seen.size(), 1u);
  // The code is the HTTP status of the server's answer.
  EXPECT_EQ(seen[0].errorCode, 404);
  EXPECT_EQ(view("footer")->pageState(), engine::WebView::PageState::failed);
}

TEST_F(WebAdsServerTest, network_pages_show_only_while_one_of_its_walls_is_open) {
  // The network's pages are told apart by their host: here "localhost" for the same server.
  std::string port = server_->baseUrl().substr(std::string("http://127.0.0.1:").size());
  port = port.substr(0, port.find('/'));
  Settings s;
  s.web_ad_host = "localhost:" + port;
  setSettings(s);
  const std::string network = "http://localhost:" + port + "/side/velmora/ads/";
  ads().webviewAds.init({{"wall", network + "house/wall.html"},
                         {"footer", server_->baseUrl() + "ads/banner.html?slot=footer"}});
  ads().webviewAds.show("wall");
  EXPECT_FALSE(view("wall")) << "not while no wall page is open";
  ads().webviewAds.show("footer");
  load();
  // Any view can open the wall: here the footer's link leads to the network's host, and that sets
  // wallOpen.
  headless().navigate(view("footer"), network + "house/wall.html");
  EXPECT_TRUE(ads().webviewAds.wallOpen) << "the first wall navigation opens the wall";
  ads().webviewAds.show("wall");
  ASSERT_TRUE(view("wall"));
  load();
  // A navigation to the network while the wall is open flips the state back and takes the wall's
  // view down.
  headless().navigate(view("wall"), network + "house/wall.html?page=2");
  EXPECT_FALSE(ads().webviewAds.wallOpen) << "the second closes it";
  EXPECT_FALSE(view("wall"));
  EXPECT_TRUE(urls().empty());
}

// Builds an app-opening address whose hash is the SHA-256 of session and solt joined in that
// order. With capitals only the letters change; the digits stay, so the digest is the same number
// in another spelling.
std::string sessionUrl(const std::string& session, const std::string& solt, bool capitals) {
  std::string hash = engine::sha256Hex(session + solt);
  if (capitals) {
    // toupper needs a value in the range of unsigned char, hence the inner cast.
    for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return "velmora://open?session=" + session + "&solt=" + solt + "&hash=" + hash;
}

TEST_F(WebAdsServerTest, the_web_video_pays_once_for_the_right_digest_of_its_session) {
  ads().webviewAds.init({{"rewardedVideo", server_->baseUrl() + "ads/video.html"}});
  testing::EventRecorder events(ads());
  ads().webviewAds.show("rewardedVideo");
  // The video opens in the browser, not in a web view, so its address shows up among the opened
  // ones.
  ASSERT_EQ(urls().size(), 1u);
  // The session is kept in a document so that it can be compared when the app is opened again:
  // seven lower-case letters or digits.
  const std::string session = document("session_id.txt");
  ASSERT_EQ(session.size(), 7u);
  for (char c : session) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)));
  EXPECT_EQ(urls()[0], server_->baseUrl() + "ads/video.html?session=" + session);

  // The server's video page sends the player back with its own solt and hash.
  const std::string back = testing::watchWebVideo(urls()[0]);
  ASSERT_FALSE(back.empty());

  const std::string solt = "t0k3n";
  struct Case {
    std::string url;
    // The order of the rows matters. The two failures come first and must leave the session intact
    // for the page's own answer; that one pays and removes the session, so the same address fails
    // afterwards.
    const char* name;
  } cases[] = {
      {sessionUrl(session, solt, true), "failed"},   // the digest in capital letters
      {"velmora://open?solt=" + solt, "failed"},      // no hash
      {back, "reward"},                               // the page's own way back
      {back, "failed"},                               // the same opening again
  };
  for (const Case& c : cases) {
    platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationOpen, c.url});
    ASSERT_FALSE(events.events().empty());
    EXPECT_EQ(events.events().back().name, c.name) << c.url;
    EXPECT_EQ(events.events().back()["type"], "webviewAds");
  }
  EXPECT_FALSE(hasDocument("session_id.txt")) << "deleted once paid";
}

TEST_F(WebAdsServerTest, the_back_key_closes_the_house_ad_in_front_and_asks_to_quit_only_over_a_bare_screen) {
  sceneflow();  // the back key's handler
  struct Case {
    const char* kind;
    std::function<bool()> closed;
  };
  const std::vector<Case> cases = {
      {"interstitial", [] { return !ads().tavikAds.is_shown_interstitial; }},
      {"wall", [] { auto wall = ads().tavikAds.viewOf("wall"); return !wall || wall->isRemoved(); }},
      {"affiliate", [] { return !ads().tavikAds.viewOf("affiliate"); }},
  };
  for (const Case& c : cases) {
    testing::EventRecorder events(ads());
    ads().show(c.kind);
    headless().advance(1000);
    ASSERT_FALSE(c.closed()) << c.kind << " is up";
    EXPECT_TRUE(platform().back()) << c.kind;
    headless().advance(1000);
    EXPECT_TRUE(c.closed()) << c.kind << " closed by the back key";
    EXPECT_TRUE(platform().alerts().pending().empty()) << c.kind << ": no quit question over a house ad";
    std::vector<std::string> phases;
    for (const Event& e : events.events()) phases.push_back(toText(e["phase"]));
    EXPECT_EQ(phases, (std::vector<std::string>{"showed", "closed"})) << c.kind;
    EXPECT_TRUE(urls().empty()) << c.kind << ": closing leaves for no page";
  }
  EXPECT_TRUE(platform().back());
  ASSERT_EQ(platform().alerts().pending().size(), 1u) << "with nothing in front the game asks";
  EXPECT_EQ(platform().alerts().pending().front().message, "要退出游戏吗？");
}

}  // namespace
}  // namespace velmora::game
