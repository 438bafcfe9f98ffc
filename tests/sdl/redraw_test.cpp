// Frames are drawn only when something on screen changed: a static screen presents once, a moved
// object, a dialog, a spinner, a resized window or a change a facility raises draws again; and the
// loop paces by the clock when presents do not block.
#include <gtest/gtest.h>

#include <SDL.h>

#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

class RedrawTest : public testing::Test {
 protected:
  RedrawTest() : desktop(test::offscreenConfig()) {}
  Platform& platform() { return desktop.platform(); }
  SdlBackend& backend() { return desktop.backend(); }
  // Frames presented over `ms` of game time.
  std::uint64_t drawnOver(std::int64_t ms) {
    const std::uint64_t before = backend().framesDrawn();
    desktop.advance(ms);
    return backend().framesDrawn() - before;
  }
  Desktop desktop;
};

TEST_F(RedrawTest, a_static_screen_is_drawn_once_and_every_change_draws_again) {
  auto box = platform().display().newRect(nullptr, 100, 100, 50, 50);
  EXPECT_EQ(drawnOver(1000), 1u) << "one frame for the new picture, then nothing";
  EXPECT_GT(backend().framesSkipped(), 50u);

  box->x = 120;
  EXPECT_EQ(drawnOver(100), 1u) << "a moved object";
  TransitionDef slide;
  slide.time = 500;
  slide.x = 400.0;
  platform().transition().to(box, slide);
  EXPECT_GE(drawnOver(500), 25u) << "a running transition draws every frame";
  EXPECT_LE(drawnOver(500), 1u) << "and stops with it";

  platform().alerts().showAlert(AlertDef{.message = "要退出游戏吗？", .buttons = {"退出", "取消"}});
  EXPECT_EQ(drawnOver(200), 1u) << "a dialog coming up";

  platform().redraw().invalidate();
  EXPECT_EQ(drawnOver(100), 1u) << "a facility's texture arrived";

  auto spinner = platform().display().newSpinner(nullptr, 320, 500, 100, 100);
  spinner->start();
  EXPECT_GE(drawnOver(500), 25u) << "a turning spinner is drawn every frame";
  spinner->stop();
  drawnOver(100);
  EXPECT_EQ(drawnOver(500), 0u);

  backend().setWindowSize(500, 800);
  EXPECT_GE(drawnOver(100), 1u) << "a resized window";
}

TEST_F(RedrawTest, presents_that_return_at_once_are_paced_by_the_clock) {
  // Offscreen (and under Xvfb) presents never wait for a refresh.
  EXPECT_EQ(backend().pacing(), Pacing::clock);
  platform().display().newRect(nullptr, 100, 100, 50, 50);
  desktop.advance(100);
  EXPECT_FALSE(backend().pacedByVsync());
}

}  // namespace
}  // namespace velmora::engine::sdl
