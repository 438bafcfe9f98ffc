// Start-up: the launch counter and the walls listener on the ad configuration.
#include "game/main.h"

#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/notification.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

class BootTest : public testing::GameTest {
 protected:
  // Boots on the fixture's platform, so a document written to its storage beforehand is what
  // start-up finds.
  void start() {
    BootOptions options;
    options.settings.urlBase = "http://127.0.0.1:9/side/velmora/";
    boot(platform(), options);
  }
};

TEST_F(BootTest, first_launch_counts_one_and_the_fifth_counts_five) {
  start();
  EXPECT_EQ(document("login_num.txt"), "1");
  EXPECT_EQ(mainConfig().login_num, 1);
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.start");
  EXPECT_TRUE(mainConfig().isDeveloped);
  EXPECT_EQ(notification().settings()["google_product_number"], "703322744261");
}

TEST_F(BootTest, a_stored_count_goes_on) {
  // Has to be written before start(), which reads the stored count and adds one: 4 becomes 5.
  platform().storage().writeText("login_num.txt", "4");
  start();
  EXPECT_EQ(document("login_num.txt"), "5");
  EXPECT_EQ(mainConfig().login_num, 5);
}

TEST_F(BootTest, walls_stay_hidden_for_any_value_but_false_or_absent) {
  struct Case {
    Json hidden_wall;
    // A null Json stands for a configuration without the key. The number 0 and the string "0"
    // count as set, so false is the one present value here that clears the flag.
    bool developed;
  } cases[] = {{Json(0), true}, {Json(true), true}, {Json("0"), true}, {Json(false), false}, {Json(), false}};
  for (const Case& c : cases) {
    start();
    Json answer{{"result", "success"}, {"share", {{"charge", {{"comment", "x"}}}}}};
    // Left out rather than sent as null, so that the last case tests a missing key.
    if (!c.hidden_wall.is_null()) answer["hidden_wall"] = c.hidden_wall;
    ads().configure(answer);
    // The interstitial is asked for while the mediation is becoming ready: it goes up on the retry.
    headless().advance(150);
    EXPECT_EQ(mainConfig().isDeveloped, c.developed) << c.hidden_wall.dump();
    // The same flag decides the interstitial: it is showing exactly in the cases where isDeveloped
    // stays true.
    EXPECT_EQ(ads().showing_ads.contains("interstitial"), c.developed) << c.hidden_wall.dump();
    EXPECT_EQ(mainConfig().share_data["charge"]["comment"], "x");
    shutdown();
    // The next round boots again and the fixture still has its own teardown to do, so its platform
    // is put back after the shutdown.
    setPlatform(&platform());
  }
}

}  // namespace
}  // namespace velmora::game
