/*
 * Checks what changing scenes does to the ads, the analytics events and the scene names. The
 * fixture registers three scenes by name, each with a factory for a LoggingScene that notes how
 * many ads are up as it enters and then shows its own, if it has one. gotoScene() clears the ads
 * before the new scene's willEnter runs, while an overlay leaves them alone; a name that was not
 * registered changes nothing and is recorded.
 */
#include "game/module/sceneflow.h"

#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/module/print.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// A scene module that shows its own banner on will-enter and logs its lifecycle.
struct LoggingScene : SceneController {
  // Static because the scenes are built inside factories run by the scene flow; SetUp() points it
  // at the fixture's log before a scene can enter.
  static std::vector<std::string>* log;
  explicit LoggingScene(std::string slot) : slot_(std::move(slot)) {}
  void willEnter(const engine::SceneEvent& event) override {
    // The count is taken before this scene's own ad goes up, so it shows what the previous scene
    // left behind.
    log->push_back(event.sceneName + ".willEnter ads=" + std::to_string(ads().showing_ads.size()));
    if (!slot_.empty()) ads().show(slot_, Json{{"x", 0}});
  }
  void exit(const engine::SceneEvent& event) override { log->push_back(event.sceneName + ".exit"); }
  std::string slot_;
};
std::vector<std::string>* LoggingScene::log = nullptr;

class SceneFlowTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    LoggingScene::log = &log;
    ads().ready = true;
    sceneflow().registerScene("Controller.play", [] { return std::make_unique<LoggingScene>("footer"); });
    sceneflow().registerScene("Controller.charge", [] { return std::make_unique<LoggingScene>("charge_footer"); });
    sceneflow().registerScene("Controller.shop", [] { return std::make_unique<LoggingScene>(""); });
  }
  std::vector<std::string> analyticsNames() {
    std::vector<std::string> out;
    for (const auto& event : analytics().events()) out.push_back(event.name);
    return out;
  }
  std::vector<std::string> log;
};

TEST_F(SceneFlowTest, a_scene_change_clears_the_ads_before_the_next_scene_shows_its_own) {
  sceneflow().gotoScene("Controller.play");
  ads().show("icon_home");
  ads().hide("interstitial");
  ads().show("footer");
  EXPECT_EQ(ads().hidden.size(), 2u);
  sceneflow().gotoScene("Controller.charge");
  EXPECT_EQ(log.back(), "Controller.charge.willEnter ads=0");
  EXPECT_TRUE(ads().hidden.empty()) << "the hidden ads are forgotten";
  // The footer of Controller.play and icon_home are gone, and what remains was put up by the new
  // scene during its willEnter.
  EXPECT_EQ(ads().showing_ads, (Json{{"charge_footer", {{"x", 0}}}}));
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.charge");
  EXPECT_EQ(sceneflow().getPrevious(), "Controller.play");
}

TEST_F(SceneFlowTest, an_overlay_leaves_the_ads_and_every_change_logs_one_event) {
  sceneflow().gotoScene("Controller.play");
  sceneflow().showOverlay("Controller.shop");
  EXPECT_TRUE(ads().showing_ads.contains("footer"));
  EXPECT_EQ(sceneflow().overlayName(), "Controller.shop");
  sceneflow().hideOverlay();
  sceneflow().gotoScene("Controller.charge");
  // Opening the overlay logs an event as a scene change does; closing it logs none, hence three
  // names for four calls.
  EXPECT_EQ(analyticsNames(), (std::vector<std::string>{"Controller.play", "Controller.shop", "Controller.charge"}));
}

TEST_F(SceneFlowTest, a_scene_of_a_later_build_is_noted_not_fatal) {
  std::vector<std::string> lines;
  print::setSink([&](const std::string& line) { lines.push_back(line); });
  sceneflow().gotoScene("Controller.play");
  sceneflow().gotoScene("Controller.screen");
  EXPECT_EQ(sceneflow().getCurrentSceneName(), "Controller.play");
  EXPECT_EQ(sceneflow().missingScenes(), std::vector<std::string>{"Controller.screen"});
  EXPECT_TRUE(lines.empty()) << "a developer line: silent in a release build";
  print::load(true);
  sceneflow().gotoScene("Controller.screen");
  // Switched off before the checks, because a failed ASSERT leaves the test at once and would skip
  // it.
  print::load(false);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Controller.screen"), std::string::npos);
  EXPECT_TRUE(ads().showing_ads.contains("footer")) << "nothing changes when nothing happens";
  print::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

}  // namespace
}  // namespace velmora::game
