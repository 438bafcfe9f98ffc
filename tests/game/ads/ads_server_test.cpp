// Against a real velmora-server: the ad configuration with walls shown, the stand-in rewarded
// video served by the server, a share posted through the stand-in sheet claiming its reward once,
// and analytics events stored and counted by the server.
#include "game/plugin/ads.h"

#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/plugin/ads/ad_service.h"
#include "game/plugin/analytics.h"
#include "game/plugin/share.h"
#include "game/plugin/share/share_sheet.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace velmora::game {
namespace {

// The server's ad configuration for these tests: walls shown, the video and the interstitial
// through Chartboost.
constexpr const char* serverConfig = R"({
  "ads": {"hidden_wall": false, "ads_stage": 1, "interstitial_stage": 1, "ads_switch": "banner",
          "slots": [{"type": "rewardedVideo", "service": "chartboost", "appID": "velmora-cb", "appSignature": "sig"},
                    {"type": "interstitial", "service": "chartboost", "appID": "velmora-cb", "appSignature": "sig"},
                    {"type": "footer", "service": "admob", "appID": "velmora-admob"}]},
  "video": {"countdown_seconds": 4}
})";

// Runs each test against its own server process, with a user already registered, because the ad
// configuration is requested under that user's id.
class AdsServerTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    std::filesystem::path config = dir_.path() / "server.json";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(config) << serverConfig;
    // Has to be set before the process is created, which takes over the environment at that
    // moment; it is cleared afterwards so that nothing started later picks it up.
    setenv("VELMORA_CONFIG", config.c_str(), 1);
    server_ = std::make_unique<testing::ServerProcess>();
    unsetenv("VELMORA_CONFIG");
    mainConfig().urlBase = server_->baseUrl();
    user_model().registerUser();
    settle();
    // A fatal failure in SetUp skips the test body, so no test runs without an id.
    ASSERT_FALSE(field(userInfoData(), "id").is_null()) << "registered with the server";
  }
  void configure() {
    ads().init();
    settle();
    ASSERT_TRUE(ads().ready);
  }
  std::string get(const std::string& url) {
    std::string body;
    platform().network().request(engine::HttpRequest{.method = "GET", .url = url},
                                 [&body](const engine::HttpResponse& answer) { body = answer.body; });
    // The callback writes to the local body, so the answer has to arrive before this function
    // returns. Without an answer the result is an empty string.
    settle();
    return body;
  }
  std::unique_ptr<testing::ServerProcess> server_;
};

TEST_F(AdsServerTest, the_stand_in_video_comes_from_the_server_and_pays_out_at_the_end) {
  // Attached before configuring, otherwise the hidden_wall event would be missed.
  testing::EventRecorder events(ads());
  configure();
  EXPECT_EQ(events.events()[0]["result"], false) << "walls shown by the server's configuration";
  ads().show("rewardedVideo");
  settle();
  ASSERT_TRUE(adService().isShowing());
  EXPECT_EQ(adService().secondsLeft(), 4) << "the server's countdown";
  // Three of the four seconds pass without a new event; the fourth brings the reward and then the
  // close.
  headless().advance(3000);
  EXPECT_EQ(events.names(), (std::vector<std::string>{"hidden_wall", "willDisplay", "didDisplay"}));
  headless().advance(1000);
  EXPECT_EQ(events.names(),
            (std::vector<std::string>{"hidden_wall", "willDisplay", "didDisplay", "reward", "closed"}));
}

TEST_F(AdsServerTest, a_share_through_the_sheet_claims_its_reward_from_the_server_once) {
  std::vector<std::string> results;
  Listener shop = makeListener([&results](const Event& event) { results.push_back(toText(event["phase"])); });
  shop_model().addEventListener(shop);
  // The count may be missing, which reads as 0, so the check below compares against the value
  // before the shares.
  double before = toNumber(field(userInfoData(), "item")).value_or(Json(0)).get<double>();
  // Both rounds claim the same stage. The first is paid, the second is answered with "duplicate",
  // and the item count rises by one in total although both posts are published.
  for (int i = 0; i < 2; ++i) {
    ShareOptions options;
    options.type = "clear";
    options.message = mainConfig().default_message;
    options.url = mainConfig().urlBase + "sc.php";
    // Claims the reward from the share's callback, so the claim follows the answer given to the
    // sheet.
    options.listener = [](const Event&) { shop_model().share("stage-3"); };
    share().twitter(options);
    auto sheet = platform().alerts().pending();
    ASSERT_EQ(sheet.size(), 1u);
    platform().alerts().answer(sheet[0].handle, 1);
    settle();
  }
  // The listener refers to the local results vector, so it is detached before the test ends.
  shop_model().removeEventListener(shop);
  EXPECT_EQ(results, (std::vector<std::string>{"success", "duplicate"}));
  EXPECT_EQ(field(userInfoData(), "item"), before + 1);
  EXPECT_EQ(shareSheet().published().size(), 2u);
}

TEST_F(AdsServerTest, analytics_events_reach_the_server_in_batches_and_are_counted_by_name) {
  for (int i = 0; i < 3; ++i) analytics().logEvent("share", Json{{"type", "twitter"}, {"page", "clear"}});
  analytics().logEvent("story-clear", Json{{"level", 1}, {"stage", 2}});
  settle();
  EXPECT_EQ(analytics().posted(), 0u) << "a batch waits for its delay";
  headless().advance(Analytics::flushDelayMs);
  // Sending may take several rounds of network traffic. The limit of ten lets a stuck queue fail
  // the checks below instead of looping forever.
  for (int i = 0; i < 10 && analytics().queued() > 0; ++i) settle();
  EXPECT_EQ(analytics().posted(), 4u);
  EXPECT_EQ(analytics().queued(), 0u);
  // The game's base URL lies below /side/, while the metrics are served from the root, so the
  // address is cut there.
  std::string root = mainConfig().urlBase.substr(0, mainConfig().urlBase.find("/side/"));
  std::string metrics = get(root + "/metrics");
  EXPECT_NE(metrics.find("velmora_analytics_events_total{name=\"share\"} 3"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("velmora_analytics_events_total{name=\"story-clear\"} 1"), std::string::npos);
  // Three share events and one story-clear event make four lines, whatever batches they were sent
  // in.
  std::string log = document(Analytics::logDocument);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << "one local line per event";
}

}  // namespace
}  // namespace velmora::game
