/*
 * Checks the order in which SceneManager sends lifecycle events when scenes and overlays are
 * entered, left, reloaded and removed. The fixture registers factories whose scenes write each
 * event to one shared log, and a test compares that log after every step. A hook lets a test act
 * from inside an event, for example to ask for another scene in the middle of a change. Overlays
 * run a lifecycle of their own and also report to the scene beneath them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

// Registers scenes that log "<scene>:<event>" and lets a test hook into any event.
class SceneTest : public ::testing::Test {
 protected:
  Headless h;
  SceneManager& sm = h.platform().scenes();
  std::vector<std::string> log;
  // Runs after the event is logged, so what the hook triggers appears later in the log. When empty
  // it is skipped.
  std::function<void(const SceneEvent&)> hook;
  // Tells a scene object that is used again from one that was built anew, which the event log
  // alone cannot show.
  int factoryCalls = 0;

  void SetUp() override {
    for (const char* name : {"Controller.start", "Controller.play", "Controller.charge", "Controller.shop", "Controller.bonus"}) {
      sm.registerScene(name, [this](const std::string& n) {
        ++factoryCalls;
        auto scene = std::make_shared<Scene>(n);
        scene->setListener([this](const SceneEvent& e) {
          // Keeps what follows the first dot, so "Controller.start" logs as "start:create". The
          // overlay name, shortened the same way, is added only when there is one:
          // "charge:overlay-began(shop)".
          std::string entry = e.sceneName.substr(e.sceneName.find('.') + 1) + ":" + std::string(sceneEventName(e.type));
          if (!e.overlayName.empty()) entry += "(" + e.overlayName.substr(e.overlayName.find('.') + 1) + ")";
          log.push_back(entry);
          if (hook) hook(e);
        });
        return scene;
      });
    }
  }
  // Returns the log and leaves it empty, so each comparison sees only the events since the last
  // take().
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

TEST_F(SceneTest, goto_runs_exit_create_will_enter_did_exit_enter) {
  sm.gotoScene("Controller.start");
  EXPECT_EQ(take(), (std::vector<std::string>{"start:create", "start:will-enter", "start:enter"}));
  sm.gotoScene("Controller.play", {.params = {{"stage", 3}}});
  // The two scenes overlap: the old one gets did-exit only after the new one has been created and
  // told it will enter. Code in did-exit can thus not assume that the next scene does not exist
  // yet.
  EXPECT_EQ(take(), (std::vector<std::string>{"start:exit", "play:create", "play:will-enter", "start:did-exit", "play:enter"}));
  EXPECT_EQ(sm.currentSceneName(), "Controller.play");
  EXPECT_EQ(sm.previousSceneName(), "Controller.start");
  EXPECT_EQ(sm.getSceneName("previous"), "Controller.start");
}

TEST_F(SceneTest, params_reach_will_enter_and_the_view_is_shown_only_for_the_current_scene) {
  Json seen;
  hook = [&](const SceneEvent& e) {
    if (e.type == SceneEventType::willEnter) seen = e.params;
  };
  sm.gotoScene("Controller.start");
  sm.gotoScene("Controller.charge", {.params = {{"id", 12}}});
  EXPECT_EQ(seen["id"], 12);
  EXPECT_TRUE(sm.getScene("Controller.charge")->view()->isVisible);
  EXPECT_FALSE(sm.getScene("Controller.start")->view()->isVisible);
}

TEST_F(SceneTest, a_second_visit_reuses_the_view_until_hidden_scenes_are_removed) {
  sm.gotoScene("Controller.start");
  sm.gotoScene("Controller.play");
  take();
  sm.gotoScene("Controller.start");
  // No start:create this time, because the view from the first visit is still there.
  EXPECT_EQ(take(), (std::vector<std::string>{"play:exit", "start:will-enter", "play:did-exit", "start:enter"}));
  sm.removeHidden();
  EXPECT_EQ(take(), (std::vector<std::string>{"play:destroy"}));
  // The scene stays registered and can be looked up, but its view is gone until the next visit
  // creates one.
  EXPECT_EQ(sm.getScene("Controller.play")->view(), nullptr);
  sm.gotoScene("Controller.play");
  // Entry 0 is start:exit, so entry 1 is the first event of the scene being entered.
  EXPECT_EQ(take()[1], "play:create");
  EXPECT_EQ(factoryCalls, 2);  // purging keeps the scene object

  sm.gotoScene("Controller.start");
  sm.removeScene("Controller.play");
  take();
  sm.gotoScene("Controller.play");
  EXPECT_EQ(factoryCalls, 3);  // removing forgets it
}

TEST_F(SceneTest, going_to_the_current_scene_does_nothing_and_reload_reruns_the_entry) {
  sm.gotoScene("Controller.play");
  take();
  sm.gotoScene("Controller.play");
  // A goto to the current scene is ignored, so running the entry again takes reloadScene(). That
  // one keeps the view: neither destroy nor create is sent.
  EXPECT_TRUE(take().empty());
  sm.reloadScene();
  EXPECT_EQ(take(), (std::vector<std::string>{"play:exit", "play:did-exit", "play:will-enter", "play:enter"}));
}

TEST_F(SceneTest, overlay_lifecycle_tells_the_parent_scene) {
  sm.gotoScene("Controller.charge");
  take();
  sm.showOverlay("Controller.shop", {.params = {{"from", "charge"}}});
  // The parent hears of the overlay between its will-enter and its enter, and stays the current
  // scene throughout.
  EXPECT_EQ(take(), (std::vector<std::string>{"shop:create", "shop:will-enter", "charge:overlay-began(shop)", "shop:enter"}));
  EXPECT_EQ(sm.overlayName(), "Controller.shop");
  EXPECT_EQ(sm.currentSceneName(), "Controller.charge");
  sm.hideOverlay();
  // Unlike a scene that is left, a hidden overlay is destroyed at once, and the parent is told
  // only after that.
  EXPECT_EQ(take(), (std::vector<std::string>{"shop:exit", "shop:did-exit", "shop:destroy", "charge:overlay-ended(shop)"}));
  EXPECT_EQ(sm.overlayName(), "");
  sm.hideOverlay();
  EXPECT_TRUE(take().empty());
}

TEST_F(SceneTest, a_new_overlay_replaces_the_shown_one_and_goto_hides_it_first) {
  sm.gotoScene("Controller.charge");
  sm.showOverlay("Controller.shop");
  take();
  sm.showOverlay("Controller.bonus");
  EXPECT_EQ(take(), (std::vector<std::string>{"shop:exit", "shop:did-exit", "shop:destroy", "charge:overlay-ended(shop)",
                                              "bonus:create", "bonus:will-enter", "charge:overlay-began(bonus)",
                                              "bonus:enter"}));
  sm.gotoScene("Controller.play");
  const auto events = take();
  // Guards the fixed indexes below. Entries 0 to 3 are the overlay's whole exit, so the scene's
  // own exit can come no earlier than entry 4.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[0], "bonus:exit");
  EXPECT_EQ(events[3], "charge:overlay-ended(bonus)");
  EXPECT_EQ(events[4], "charge:exit");
}

TEST_F(SceneTest, a_goto_from_a_handler_runs_after_the_current_change) {
  hook = [&](const SceneEvent& e) {
    // Asks for the next scene in the middle of entering the first. The request has to wait: start
    // still gets its enter before its exit. Limiting the hook to start keeps it from firing again
    // for play.
    if (e.sceneName == "Controller.start" && e.type == SceneEventType::willEnter) sm.gotoScene("Controller.play");
  };
  sm.gotoScene("Controller.start");
  EXPECT_EQ(take(), (std::vector<std::string>{"start:create", "start:will-enter", "start:enter", "start:exit",
                                              "play:create", "play:will-enter", "start:did-exit", "play:enter"}));
}

TEST_F(SceneTest, a_modal_overlay_keeps_touches_from_the_scene_below) {
  sm.gotoScene("Controller.charge");
  auto view = sm.getScene("Controller.charge")->view();
  auto button = h.platform().display().newRect(view, 320, 568, 100, 100);
  int taps = 0;
  // The comma expression counts the tap and then returns true to consume it.
  button->addEventListener("tap", [&](const TouchEvent&) { return ++taps, true; });
  sm.showOverlay("Controller.shop", {.isModal = true});
  // Aims at the button's centre both times, so the overlay is the only difference between the two
  // taps.
  h.tap(320, 568);
  EXPECT_EQ(taps, 0);
  sm.hideOverlay();
  h.tap(320, 568);
  EXPECT_EQ(taps, 1);
}

TEST(SceneDeathTest, an_unknown_scene_is_fatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the platform runs an HTTP worker thread
  Headless h;
  // The pattern has to match the message the dying process writes, so the missing scene's name is
  // checked as well.
  EXPECT_DEATH(h.platform().scenes().gotoScene("Controller.nowhere"), "no scene named 'Controller.nowhere'");
}

}  // namespace
}  // namespace velmora::engine
