// Ad mediation: shows before the configuration, the service map, hiding and restoring, adapter
// events relayed on `ads`, and the Chartboost and AdMob adapters on our local ad service.
#include "game/plugin/ads.h"

#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/plugin/ads/ad_service.h"
#include "game/module/network.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

Json entry(const std::string& slot, const std::string& service) { return Json{{"type", slot}, {"service", service}}; }

// An empty list is still a valid configuration: it makes ads ready and leaves the default services
// in place.
Json answerWith(Json entries) {
  return Json{{"result", "success"}, {"hidden_wall", false}, {"ads", std::move(entries)}};
}

// The number in the "count" element is where the ad service gets its countdown from.
std::string videoPage(int seconds) {
  return "<html><head><title>奖励视频</title></head><body><p id=\"count\">" + std::to_string(seconds) +
         "</p></body></html>";
}

class AdsTest : public testing::GameTest {
 protected:
  void later(int ms, std::function<void()> action) {
    // The action is copied into the listener, since it runs after this function has returned.
    timers().performWithDelay(ms, [action](const engine::TimerEvent&) { action(); });
  }
  // Serves the full-screen pages of the local ad service; `missing` answers 404 for every page.
  void serve(bool missing = false, int seconds = 3) {
    // The handler runs for later requests, so it copies both settings. Paths containing video.html
    // get a countdown page, and other paths get a page without one.
    server_ = std::make_unique<testing::ScriptedServer>([missing, seconds](const auto& got, int) {
      if (missing) return testing::ScriptedServer::Answer{404, "{}"};
      if (got.path.find("video.html") != std::string::npos) return testing::ScriptedServer::Answer{200, videoPage(seconds)};
      return testing::ScriptedServer::Answer{200, "<html><head><title>推荐游戏</title></head></html>"};
    });
    // Ad pages are looked up under this base, so serve() has to come before the show that needs
    // them.
    mainConfig().urlBase = server_->url() + "side/velmora/";
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& got : server_->received()) out.push_back(got.path);
    return out;
  }
  std::unique_ptr<testing::ScriptedServer> server_;
};

TEST_F(AdsTest, a_show_before_the_configuration_is_retried_and_dropped_at_the_tenth_attempt) {
  struct Case {
    int answerAfterMs;
    bool shown;
  } cases[] = {{250, true}, {2000, false}};
  // The modules are unloaded after each round; otherwise the second case would find ads already
  // configured by the first.
  for (const Case& c : cases) {
    ads().show("charge_footer", Json{{"y", 900}});
    later(c.answerAfterMs, [] { ads().configure(answerWith(Json::array())); });
    // In the first case the answer comes at 250 ms and the show is still pending at 260; a retry
    // before 310 carries it out. In the second the attempts have run out well before the answer at
    // 2000 ms.
    headless().advance(c.answerAfterMs + 10);
    if (c.shown) {
      EXPECT_FALSE(ads().showing_ads.contains("charge_footer")) << "not before the first retry after the answer";
      headless().advance(50);
      EXPECT_EQ(ads().showing_ads["charge_footer"], (Json{{"y", 900}}));
    } else {
      EXPECT_TRUE(ads().showing_ads.empty()) << "dropped after ten attempts";
      headless().advance(1000);
      EXPECT_TRUE(ads().showing_ads.empty());
    }
    package::unloadAll();
  }
}

TEST_F(AdsTest, the_configuration_fills_the_service_map_and_is_announced_once) {
  testing::EventRecorder events(ads());
  Json answer = answerWith(Json::array({entry("interstitial", "tavik"), entry("footer", "admob"),
                                        Json{{"type", "rewardedVideo"}, {"service", "chartboost"},
                                             {"appID", "cb-app"}, {"appSignature", "cb-sig"}},
                                        Json{{"type", "banner"}, {"service", "admob"}, {"appID", "am-app"},
                                             {"testMode", true}, {"url", "http://x/b.html"}}}));
  // Numbers may come as text: "3" is read as 3, while "x" is no number and gives 0.
  answer["ads_stage"] = "3";
  answer["interstitial_stage"] = "x";
  answer["share"] = Json{{"geted", {{"comment", "hi"}}}};
  ads().configure(answer);
  // Repeated on purpose: the second configuration must not announce hidden_wall again.
  ads().configure(answer);
  EXPECT_EQ(events.names(), (std::vector<std::string>{"hidden_wall"}));
  EXPECT_EQ(events.events()[0]["result"], false);
  EXPECT_EQ(events.events()[0]["share"]["geted"]["comment"], "hi");
  EXPECT_EQ(ads().serviceOf("header"), "nend") << "defaults stay for slots the answer does not name";
  EXPECT_EQ(ads().serviceOf("wall"), "applipromotion");
  EXPECT_EQ(ads().serviceOf("rewardedVideo"), "chartboost");
  EXPECT_EQ(ads().serviceOf("screen_icons"), "");
  EXPECT_EQ(ads().ads_stage, 3);
  EXPECT_EQ(ads().interstitial_stage, 0);
  EXPECT_EQ(ads().webviewUrls["banner"], "http://x/b.html");
  EXPECT_TRUE(ads().chartboost.started());
  EXPECT_EQ(ads().chartboost.appSignature(), "cb-sig");
  EXPECT_EQ(ads().admob.appId(), "am-app");
  // The adapter's slot keeps the app id and the test flag; the page address went to webviewUrls
  // instead.
  EXPECT_EQ(ads().admob.slots()["banner"], (Json{{"appId", "am-app"}, {"testMode", true}}));
}

TEST_F(AdsTest, hide_and_display_take_banners_down_and_put_them_back_once_without_the_video) {
  ads().configure(answerWith(Json::array()));
  // Each slot gets its own position, so a restore that mixed them up would show.
  Json rects[] = {Json{{"x", 0}, {"y", 105}}, Json{{"x", 10}, {"y", 200}}, Json{{"x", 5}, {"y", 900}}};
  ads().show("charge_header", rects[0]);
  ads().show("icon_top_left", rects[1]);
  ads().show("charge_footer", rects[2]);
  ads().show("rewardedVideo");
  ads().show("interstitial");
  // Takes down everything except the named slot, which is why the interstitial is the single entry
  // left. What was taken down is remembered in hidden together with its position.
  ads().hide("interstitial");
  EXPECT_EQ(ads().showing_ads, (Json{{"interstitial", Json::object()}}));
  ads().display("interstitial");
  EXPECT_EQ(ads().showing_ads["charge_header"], rects[0]);
  EXPECT_EQ(ads().showing_ads["icon_top_left"], rects[1]);
  EXPECT_EQ(ads().showing_ads["charge_footer"], rects[2]);
  EXPECT_FALSE(ads().showing_ads.contains("rewardedVideo")) << "display never brings the video back";
  EXPECT_TRUE(ads().hidden.empty());
  // Removed after the restore, so if the second display still remembered the old set, this footer
  // would come back.
  ads().remove("charge_footer");
  ads().display("interstitial");
  EXPECT_FALSE(ads().showing_ads.contains("charge_footer")) << "a second display does nothing";
}

TEST_F(AdsTest, a_house_interstitial_takes_the_others_down_and_back_but_the_pellow_ad_does_neither) {
  ads().configure(answerWith(Json::array({entry("interstitial", "tavik"), entry("pellow", "tavik")})));
  ads().show("footer", Json{{"y", 1000}});
  ads().show("play_icon");
  ads().show("pellow");
  // The house-ad adapter's events reach `ads` the way every adapter's do.
  auto house = [](const std::string& phase, const std::string& slot) {
    // Sent through the Chartboost adapter's dispatcher but marked as tavikAds: the type and phase
    // in the payload decide how ads reacts.
    ads().chartboost.dispatchEvent(Event{slot, Json{{"type", "tavikAds"}, {"phase", phase}, {"name", slot}}});
  };
  house("showed", "pellow");
  // The footer, the play icon and the pellow ad itself are all still recorded.
  EXPECT_EQ(ads().showing_ads.size(), 3u);
  ads().show("interstitial");
  house("showed", "interstitial");
  EXPECT_EQ(ads().showing_ads, (Json{{"interstitial", Json::object()}}));
  // Closing does two things: it drops the interstitial's own record and puts back the three slots
  // taken down when it showed.
  house("closed", "interstitial");
  EXPECT_FALSE(ads().showing_ads.contains("interstitial")) << "a closed house ad is forgotten";
  EXPECT_EQ(ads().showing_ads["footer"], (Json{{"y", 1000}}));
  EXPECT_TRUE(ads().showing_ads.contains("pellow"));
  EXPECT_TRUE(ads().showing_ads.contains("play_icon"));
}

TEST_F(AdsTest, slots_without_an_adapter_are_recorded_and_forgotten_without_showing_anything) {
  // The wall names a service without an adapter and screen_icons has no service at all; both are
  // still recorded as showing, so that remove and hide can treat them like other slots.
  ads().configure(answerWith(Json::array({entry("wall", "applipromotion")})));
  ads().show("wall");
  ads().show("screen_icons");
  EXPECT_TRUE(ads().showing_ads.contains("wall"));
  EXPECT_TRUE(ads().showing_ads.contains("screen_icons"));
  EXPECT_FALSE(adService().isShowing());
  ads().remove("wall");
  EXPECT_FALSE(ads().showing_ads.contains("wall"));
}

TEST_F(AdsTest, missing_slots_and_kinds_stop_with_the_adapters_messages) {
  EXPECT_THROW(
      {
        try {
          ads().show("");
        } catch (const testing::FatalError& error) {
          EXPECT_STREQ(error.what(), "指定されたads_typeがありません");
          // Rethrown so that the outer check sees the exception type after the message has been
          // compared here.
          throw;
        }
      },
      testing::FatalError);
  // Chartboost() and AdMob() are fresh objects that were not initialised, so they stop at the init
  // check. The adapters held by ads() are initialised below before the calls run, which lets them
  // get as far as the checks on the slot.
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { Chartboost().show("interstitial"); }, "ERROR : ads.init() をして下さい"},
      {[] { ads().chartboost.show(""); }, "ERROR : ads_typeが指定されていません"},
      {[] { ads().chartboost.prepare("banner"); }, "ERROR : 存在しないads_typeです"},
      {[] { ads().admob.show("charge_footer"); }, "ERROR : 存在しないads_typeです"},
      {[] { AdMob().prepare("banner"); }, "ERROR : ads.init() をして下さい"},
      {[] { ads().reveal(""); }, "ERROR : ads_typeを指定して下さい"},
      {[] { ads().tavikAds.show(""); }, "ads_typeを指定して下さい"},
      {[] { ads().tavikAds.show("banner"); }, "ads_typeが対応していません"},
      {[] { ads().tavikAds.remove("footer"); }, "ads_typeが対応していません"},
      {[] { ads().webviewAds.show(""); }, "ERROR : ads_typeを指定して下さい"},
      {[] { ads().webviewAds.prepare(""); }, "ERROR : ads_typeを指定してください"},
      {[] { ads().webviewAds.unreveal(""); }, "ERROR : ads_typeを指定して下さい"},
  };
  // Has to precede the loop: without it these adapters would report the missing init instead of
  // the slot error.
  ads().chartboost.init(Json::object());
  ads().admob.init("app", Json::object());
  for (const Case& c : cases) {
    try {
      c.call();
      // Records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no fatal error, expected " << c.message;
    } catch (const testing::FatalError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST_F(AdsTest, chartboost_wall_is_the_more_apps_page_and_an_admob_footer_is_a_banner) {
  serve();
  ads().configure(answerWith(Json::array({entry("wall", "chartboost"), entry("footer", "admob")})));
  testing::EventRecorder events(ads());
  ads().show("wall");
  settle();
  ASSERT_TRUE(adService().isShowing());
  EXPECT_EQ(paths(), (std::vector<std::string>{"/side/velmora/ads/house/wall.html"}));
  // A banner needs no page from the server, so it is up as soon as show returns; its events follow
  // with the next frame.
  ads().show("footer", Json{{"x", 0}, {"y", 1036}});
  EXPECT_EQ(adService().banners(), (std::vector<std::string>{"admob"}));
  EXPECT_TRUE(ads().admob.loads().empty()) << "\"shown\" comes after show has returned";
  headless().advanceFrames(1);
  EXPECT_EQ(ads().admob.loads(), (std::vector<std::string>{"footer"})) << "a shown banner loads the next one";
  ads().remove("footer");
  EXPECT_TRUE(adService().banners().empty());
  // The wall gives the first two events and the banner the two adRequest events. Removing the
  // banner adds none.
  EXPECT_EQ(events.names(), (std::vector<std::string>{"willDisplay", "didDisplay", "adRequest", "adRequest"}));
  EXPECT_EQ(events.events()[2]["phase"], "shown");
  EXPECT_EQ(events.events()[2]["provider"], "admob");
}

TEST_F(AdsTest, a_rewarded_video_pays_out_only_when_watched_to_the_end) {
  serve(false, 3);
  ads().configure(answerWith(Json::array({entry("rewardedVideo", "chartboost")})));
  testing::EventRecorder events(ads());
  ads().show("rewardedVideo");
  settle();
  ASSERT_TRUE(adService().isShowing());
  EXPECT_EQ(adService().secondsLeft(), 3) << "the countdown comes from the served page";
  // Leaves 0.9 of the three seconds, so the panel is still up; the next 1000 ms take it past the
  // end.
  headless().advance(2100);
  EXPECT_TRUE(adService().isShowing());
  EXPECT_TRUE(headless().tap(adService().panel()->child(0))) << "the panel takes every touch under it";
  headless().advance(1000);
  EXPECT_FALSE(adService().isShowing());
  EXPECT_EQ(events.names(), (std::vector<std::string>{"willDisplay", "didDisplay", "reward", "closed"}));

  // Fetches the video ahead of time and reports "cached". The show after it needs no network
  // round, so the panel is checked without settling first.
  ads().prepare("rewardedVideo");
  settle();
  ads().show("rewardedVideo");
  ASSERT_TRUE(adService().isShowing()) << "a cached video shows at once";
  // One of three seconds watched, so the close below comes before the end.
  headless().advance(1000);
  std::shared_ptr<engine::DisplayObject> close;
  for (const auto& child : adService().panel()->children()) {
    // The close button is recognised by its value, not by its place among the children.
    if (child->value == "ad_close") close = child;
  }
  ASSERT_TRUE(close);
  headless().tap(close);
  EXPECT_FALSE(adService().isShowing());
  EXPECT_EQ(events.names(), (std::vector<std::string>{"willDisplay", "didDisplay", "reward", "closed", "cached",
                                                      "willDisplay", "didDisplay", "closed"}))
      << "closing early forfeits the reward";
}

TEST_F(AdsTest, no_video_on_the_server_alerts_the_player_and_reports_failed) {
  // Answers 404 for the video page, so the show fails before any display event is sent.
  serve(true);
  ads().configure(answerWith(Json::array({entry("rewardedVideo", "chartboost")})));
  testing::EventRecorder events(ads());
  ads().show("rewardedVideo");
  settle();
  EXPECT_FALSE(adService().isShowing());
  EXPECT_EQ(events.names(), (std::vector<std::string>{"failed"}));
  auto shown = headless().platform().alerts().pending();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "现在没有可以看的动画。请稍后再次尝试。");
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(AdsTest, init_waits_for_the_session_id_and_sends_the_launch_count) {
  auto server = std::make_unique<testing::ScriptedServer>([](const auto&, int) {
    return testing::ScriptedServer::Answer{200, answerWith(Json::array({entry("footer", "admob")})).dump()};
  });
  mainConfig().urlBase = server->url() + "side/velmora/";
  mainConfig().login_num = 7;
  ads().init();
  // Long enough for init to look for an id several times if it polls, yet nothing may be sent
  // until one exists.
  headless().advance(300);
  settle();
  EXPECT_TRUE(server->received().empty()) << "no request without a session id";
  userInfoData()["id"] = "42";
  // The id is noticed without calling init again.
  headless().advance(100);
  settle();
  ASSERT_EQ(server->received().size(), 1u);
  // Both counts are checked fatally because the first entry is read next.
  ASSERT_EQ(fnetwork().sent().size(), 1u);
  const SentRequest& sent = fnetwork().sent()[0];
  EXPECT_EQ(sent.url, mainConfig().urlBase + "ads/init.php");
  EXPECT_EQ(sent.fields["uid"], "42");
  // Form fields travel as text, so the launch count 7 is compared as "7".
  EXPECT_EQ(sent.fields["login_num"], "7");
  EXPECT_EQ(sent.fields["ver"], "1");
  EXPECT_EQ(sent.fields["height"], "1136");
  EXPECT_TRUE(ads().ready);
  EXPECT_TRUE(ads().admob.started());
  EXPECT_FALSE(ads().chartboost.started()) << "only the adapters the map names are started";
}

TEST_F(AdsTest, on_ios_an_admob_banner_refreshes_the_other_ads_once_and_keeps_a_video_running) {
  engine::DeviceProfile ios = platform().device();
  ios.platformName = "iPhone OS";
  // Set before the ads are configured and shown, since the refresh tested here belongs to this
  // platform.
  platform().setDevice(ios);
  // A 30 second countdown outlasts all the time advanced below, so a closed panel would mean that
  // the refresh ended the video.
  serve(false, 30);
  ads().configure(answerWith(Json::array({entry("footer", "admob"), entry("rewardedVideo", "chartboost")})));
  testing::EventRecorder events(ads());
  const Json icon{{"x", 5}, {"y", 240}, {"width", 135}, {"height", 135}};
  ads().show("icon_top_left", icon);
  ads().show("rewardedVideo");
  settle();
  ASSERT_TRUE(adService().isShowing());
  ads().show("footer", Json{{"x", 0}, {"y", 1036}});
  EXPECT_TRUE(ads().showing_ads.contains("icon_top_left")) << "nothing happens inside show";
  // The banner's "shown" event comes with this frame, and it is what starts the refresh.
  headless().advanceFrames(1);
  EXPECT_FALSE(ads().showing_ads.contains("icon_top_left")) << "the others are taken down";
  EXPECT_TRUE(ads().showing_ads.contains("footer")) << "the banner that appeared stays";
  // The others return after the refresh delay with their full rectangles; the extra 20 ms leaves
  // room for the frame that does it.
  headless().advance(Ads::admobRefreshMs + 20);
  EXPECT_EQ(ads().showing_ads["icon_top_left"], icon) << "and put back";
  headless().advance(3000);
  int shown = 0;
  // Showing the banner again during the refresh would send another "shown" and start the next
  // refresh, so the count over three more seconds has to stay at one.
  for (const Event& e : events.events()) shown += e["phase"] == "shown";
  EXPECT_EQ(shown, 1) << "one refresh, not a cycle";
  EXPECT_EQ(adService().banners(), (std::vector<std::string>{"admob"}));
  EXPECT_TRUE(adService().isShowing()) << "the video plays on";
}

TEST_F(AdsTest, the_ten_attempts_are_shared_by_every_show_of_a_slot_until_the_configuration_is_in) {
  ads().show("charge_footer", Json{{"y", 900}});
  // Uses up the slot's attempts while there is no configuration.
  headless().advance(1500);  // ten attempts, the show is dropped
  ads().show("charge_footer", Json{{"y", 800}});
  // An answer this early would still reach a show with attempts left, as 250 ms does in the retry
  // test. Here the slot's count is already spent, and dropping the first show did not reset it.
  later(150, [] { ads().configure(answerWith(Json::array())); });
  headless().advance(1000);
  EXPECT_FALSE(ads().showing_ads.contains("charge_footer")) << "a later show gets no new attempts";
  // With the configuration in place the show goes through directly, so the spent attempts no
  // longer matter.
  ads().show("charge_footer", Json{{"y", 700}});
  EXPECT_EQ(ads().showing_ads["charge_footer"], (Json{{"y", 700}})) << "once ready a show is carried out";
}

}  // namespace
}  // namespace velmora::game
