// The back key (Escape in the window, the phone's back key) in each state: the front alert takes
// it as its last button, then the topmost popup that joined, then the overlay, then the scene;
// with nothing open the game asks before it closes.
#include "charge_fixture.h"
#include "game/controller/charge.h"
#include "game/model/doll_model.h"
#include "game/module/platform.h"
#include "game/module/sceneflow.h"
#include "game/view/charge_view.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// A scene or overlay that takes the back key itself when asked to.
struct BackScene : SceneController {
  // The scene flow builds the scenes itself, so a test has no handle on them. Pointers into the
  // fixture let it change the reply of a scene already running and read the count after that scene
  // is gone.
  explicit BackScene(bool* takes, int* heard) : takes_(takes), heard_(heard) {}
  bool back() override {
    // Counted before the reply, so a press the scene declines shows up too.
    ++*heard_;
    return *takes_;
  }
  bool* takes_;
  int* heard_;
};

class BackKeyTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    sceneflow().registerScene("Controller.play", [this] { return std::make_unique<BackScene>(&sceneTakes, &sceneHeard); });
    // A plain SceneController does not take the key, which leaves closing this overlay to the
    // scene flow.
    sceneflow().registerScene("Controller.shop", [] { return std::make_unique<SceneController>(); });
    sceneflow().registerScene("Controller.bonus", [this] { return std::make_unique<BackScene>(&overlayTakes, &overlayHeard); });
    sceneflow().gotoScene("Controller.play");
    // Gives the change of scene time to finish, so the first key press finds the play scene in
    // front.
    headless().advance(50);
  }
  // True means that something used the key.
  bool back() { return platform().back(); }
  std::vector<engine::AlertInfo> alerts() { return platform().alerts().pending(); }

  bool sceneTakes = false;
  bool overlayTakes = false;
  int sceneHeard = 0;
  int overlayHeard = 0;
};

TEST_F(BackKeyTest, an_alert_takes_it_as_its_last_button) {
  std::vector<int> chosen;
  platform().alerts().showAlert(engine::AlertDef{.title = "☆回复☆", .message = "要看动画回复吗？", .buttons = {"看", "暂不"},
                                                 .onComplete = [&](const engine::AlertEvent& e) { chosen.push_back(e.index); }});
  EXPECT_TRUE(back());
  // Buttons count from 1, so 2 is the second and last of the two.
  EXPECT_EQ(chosen, std::vector<int>{2}) << "暂不";
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(sceneHeard, 0) << "nothing behind the dialog hears it";
}

TEST_F(BackKeyTest, the_topmost_popup_still_on_screen_closes_first) {
  std::vector<std::string> closed;
  engine::GroupPtr lower = display().newGroup();
  engine::GroupPtr upper = display().newGroup();
  engine::GroupPtr gone = display().newGroup();
  sceneflow().pushBack(lower, [&] { closed.push_back("lower"); });
  sceneflow().pushBack(upper, [&] { closed.push_back("upper"); });
  sceneflow().pushBack(gone, [&] { closed.push_back("gone"); });
  // Its entry was added last but its group has left the screen. The key has to pass over it
  // without running its handler, so two presses reach "upper" and then "lower".
  gone->removeSelf();
  EXPECT_TRUE(back());
  EXPECT_TRUE(back());
  EXPECT_EQ(closed, (std::vector<std::string>{"upper", "lower"}));
  EXPECT_EQ(sceneHeard, 0);
}

TEST_F(BackKeyTest, an_overlay_closes_unless_it_takes_the_key_itself) {
  sceneflow().showOverlay("Controller.shop");
  headless().advance(50);
  EXPECT_TRUE(back());
  headless().advance(50);
  // An empty name means that no overlay is open.
  EXPECT_EQ(sceneflow().overlayName(), "") << "closed as its close control would";

  overlayTakes = true;
  sceneflow().showOverlay("Controller.bonus");
  headless().advance(50);
  EXPECT_TRUE(back());
  headless().advance(50);
  EXPECT_EQ(overlayHeard, 1);
  EXPECT_EQ(sceneflow().overlayName(), "Controller.bonus");
  // Neither press reached the play scene: an overlay shields it both when it closes and when it
  // takes the key itself.
  EXPECT_EQ(sceneHeard, 0);
}

TEST_F(BackKeyTest, with_nothing_open_the_game_asks_before_closing) {
  sceneTakes = true;
  EXPECT_TRUE(back());
  EXPECT_EQ(sceneHeard, 1);
  EXPECT_TRUE(alerts().empty()) << "the scene took it";

  // The same running scene now declines, so the key falls through to the question about quitting.
  sceneTakes = false;
  EXPECT_TRUE(back());
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].message, "要退出游戏吗？");
  EXPECT_EQ(alerts()[0].buttons, (std::vector<std::string>{"退出", "取消"}));
  // The question is itself an alert, so a second press picks its last button, which cancels.
  // Pressing the key repeatedly therefore never quits the game.
  EXPECT_TRUE(back()) << "the question itself: 取消";
  EXPECT_TRUE(alerts().empty());
  EXPECT_FALSE(platform().exitRequested());

  EXPECT_TRUE(back());
  // Only the explicit choice of button 1 requests the exit.
  ASSERT_TRUE(platform().alerts().answer(alerts()[0].handle, 1));
  EXPECT_TRUE(platform().exitRequested());
}

class ChargeBackKeyTest : public testing::ChargeTest {};

TEST_F(ChargeBackKeyTest, the_new_icon_popup_closes_as_its_close_button_does) {
  open();
  charge_view().showPopup(doll_model().get(2));
  ASSERT_TRUE(charge_view().popupGroup);
  EXPECT_TRUE(platform().back());
  // The popup is given a virtual second to finish closing before its group is checked.
  headless().advance(1000);
  EXPECT_FALSE(charge_view().popupGroup);
  // Had the key gone past the popup, the question about quitting could be waiting here.
  EXPECT_TRUE(platform().alerts().pending().empty()) << "the back key closed the popup, nothing else";
}

}  // namespace
}  // namespace velmora::game
