// The ads of the home screen as QA sees them through velmora-headless against a real
// velmora-server: the runner lists the web views and taps their links or fails their loads.
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::game {
namespace {

// An operator's configuration: ads from the first stage on, and the home screen's banner and icon
// ad served beside the house ads (the built-in layout leaves them out).
constexpr const char* kConfig = R"({"rules": {"profile": {"recovery_time": 8, "page_interval": 3,
  "icon_interval": 10, "ads_type": "banner", "interstitial": 1, "ads_stage": 0, "recover_type": "share",
  "charge_diff": 1800, "roulette_diff": 300, "is_incentive": true, "is_debug": false, "is_tested": false,
  "is_block": 0}},
  "ads": {"slots": [{"type": "interstitial", "service": "tavik", "url": "ads/house/interstitial.html"},
                    {"type": "pellow", "service": "tavik", "url": "ads/house/pellow.html"},
                    {"type": "footer", "service": "nend", "url": "ads/banner.html?slot=footer"},
                    {"type": "play_icon", "service": "nend", "url": "ads/icon.html?slot=play_icon"}]}})";

Json bySlot(const Json& views, const std::string& slot) {
  for (const Json& v : views) {
    if (v["slot"] == slot) return v;
  }
  return Json();
}

TEST(WebViewRunner, the_home_screens_ads_are_listed_and_their_links_followed) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "server.json") << kConfig;
  setenv("VELMORA_CONFIG", (dir.path() / "server.json").c_str(), 1);
  testing::ServerProcess server;
  unsetenv("VELMORA_CONFIG");
  // A player past the prologue and the tutorial (which takes the ads down while it shows).
  std::filesystem::create_directories(dir.path() / "documents");
  std::ofstream(dir.path() / "documents" / "playerInfo.txt")
      << R"({"storyPhase":1,"shortStory":1,"prologue":1,"tutorial":3,"level":1,"lap":1,"login_time":20260101,)"
         R"("strength":0,"strength_limit":30,"potionLimit":10,"is_share":1})";
  testing::DriverProcess runner(VELMORA_HEADLESS_BINARY, {"--server", server.baseUrl(), "--documents",
                                                          (dir.path() / "documents").string(), "--resources",
                                                          (dir.path() / "resources").string()});
  // Small steps with the network settled between them: the ad configuration arrives before the
  // home screen's shows have used up their retries, however slowly the server answers.
  for (int i = 0; i < 30; ++i) {
    runner.send(R"({"cmd":"idle"})");
    runner.send(R"({"cmd":"advance","ms":100})");
  }
  runner.send(R"({"cmd":"idle"})");
  ASSERT_EQ(runner.send(R"({"cmd":"state"})")["state"]["scene"], "Controller.play");
  Json views = runner.send(R"({"cmd":"webviews"})")["webviews"];
  const Json footer = bySlot(views, "footer");
  const Json pellow = bySlot(views, "pellow");
  ASSERT_FALSE(footer.is_null()) << views.dump();
  ASSERT_FALSE(pellow.is_null()) << views.dump();
  EXPECT_EQ(footer["url"], server.baseUrl() + "ads/banner.html?slot=footer");
  EXPECT_EQ((Json{footer["x"], footer["y"], footer["width"], footer["height"]}), (Json{0, 1136 - 190, 640, 100}));
  EXPECT_EQ((Json{pellow["x"], pellow["y"], pellow["width"], pellow["height"]}), (Json{130 - 90, 310 - 75, 180, 150}));
  EXPECT_EQ(pellow["url"], server.baseUrl() + "ads/house/pellow.html");
  EXPECT_FALSE(bySlot(views, "play_icon").is_null());
  EXPECT_EQ(bySlot(views, "interstitial")["x"], 2 * 640 - 300) << "the house interstitial waits off screen";

  // The pellow's link leaves for the browser and the ad stays.
  const std::string store = server.baseUrl() + "store.php?from=pellow";
  EXPECT_EQ(runner.send(R"({"cmd":"navigate","id":)" + pellow["id"].dump() + R"(,"url":")" + store + R"("})")["ok"], true);
  EXPECT_EQ(runner.send(R"({"cmd":"urls"})")["urls"], Json::array({store}));
  // The banner's link too, and the banner is shown again in place.
  const std::string footerStore = server.baseUrl() + "store.php?from=footer";
  runner.send(R"({"cmd":"navigate","id":)" + footer["id"].dump() + R"(,"url":")" + footerStore + R"("})");
  runner.send(R"({"cmd":"advance","ms":100})");
  runner.send(R"({"cmd":"idle"})");
  views = runner.send(R"({"cmd":"webviews"})")["webviews"];
  EXPECT_EQ(bySlot(views, "pellow")["id"], pellow["id"]);
  const Json again = bySlot(views, "footer");
  EXPECT_NE(again["id"], footer["id"]);
  EXPECT_EQ(again["y"], footer["y"]);
  EXPECT_EQ(runner.send(R"({"cmd":"urls"})")["urls"].size(), 2u);
  Json events = runner.send(R"({"cmd":"analytics"})")["events"];
  bool action = false;
  for (const Json& e : events) action |= e["name"] == "ads-action" && e["params"]["url"] == "store.php?from=footer";
  EXPECT_TRUE(action);

  EXPECT_EQ(runner.send(R"({"cmd":"navigate","id":)" + again["id"].dump() + R"(,"error":true})")["ok"], true);
  EXPECT_EQ(runner.send(R"({"cmd":"navigate","id":9999,"url":"x"})")["error"], "no web view with id 9999");
  EXPECT_EQ(runner.send(R"({"cmd":"navigate","id":)" + again["id"].dump() + "}")["error"], "missing \"url\"");
  EXPECT_EQ(runner.send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(runner.wait(), 0);
}

}  // namespace
}  // namespace velmora::game
