/*
 * Checks how content 640 units wide is fitted into an output of another shape, and how input finds
 * its way back. The fit and the default window size are first tested as plain arithmetic against
 * worked-out numbers. The fixture then covers the content with one rect whose listener records
 * touch points. Its tests push SDL events, advance the desktop and only then read the record.
 * Where to press comes from the running backend's own letterbox, so drawing and input are held to
 * the same mapping.
 */
#include "sdl/letterbox.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <vector>

#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

struct FitCase {
  int outW, outH;
  double contentH;
  int viewX, viewY, viewW, viewH;
};

TEST(Letterbox, fits_the_content_with_bars_on_the_short_sides) {
  // The smaller of the two ratios wins. For 800x1000 they are 1.25 and 0.8803, so the width is 640
  // × 0.8803 = 563 and the 237 spare pixels split into 118 on the left and 119 on the right.
  const std::vector<FitCase> cases = {
      {640, 1136, 1136, 0, 0, 640, 1136},     // exact
      {800, 1000, 1136, 118, 0, 563, 1000},   // wide window: bars left and right
      {640, 2000, 1136, 0, 432, 640, 1136},   // tall window: bars top and bottom
      {320, 568, 1136, 0, 0, 320, 568},       // half size
      {1080, 1920, 1280, 60, 0, 960, 1920},   // a taller profile
      {641, 1136, 1136, 0, 0, 640, 1136},     // one spare pixel is a bar, not a stretch
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outW << "x" << c.outH);
    const Letterbox box = Letterbox::fit(640, c.contentH, c.outW, c.outH);
    EXPECT_EQ(box.viewX, c.viewX);
    EXPECT_EQ(box.viewY, c.viewY);
    EXPECT_EQ(box.viewW, c.viewW);
    EXPECT_EQ(box.viewH, c.viewH);
    // The content corners land on the drawn rectangle's corners (within the rounding).
    const Point tl = box.toOutput({0, 0});
    const Point br = box.toOutput({640, c.contentH});
    EXPECT_NEAR(tl.x, c.viewX, 0.5);
    EXPECT_NEAR(tl.y, c.viewY, 0.5);
    // The far corner gets more slack because the drawn size is whole pixels: 563.4 against 563 in
    // the wide case.
    EXPECT_NEAR(br.x, c.viewX + c.viewW, 0.75);
    EXPECT_NEAR(br.y, c.viewY + c.viewH, 0.75);
    // The tight tolerance means toOutput must keep fractions; rounding to pixels is left to the
    // caller.
    const Point back = box.toContent(box.toOutput({123.5, 456.25}));
    EXPECT_NEAR(back.x, 123.5, 1e-9);
    EXPECT_NEAR(back.y, 456.25, 1e-9);
  }
}

TEST(Letterbox, default_window_fits_the_desktop_and_never_exceeds_the_content) {
  int w = 0, h = 0;
  defaultWindowSize(640, 1136, 1920, 1050, w, h);
  EXPECT_EQ(h, 945);  // 90 % of the usable height
  // The width follows the height: 945 × 640 / 1136 = 532.4.
  EXPECT_EQ(w, 532);
  // 90 % of 2160 would be 1944, more than the content, so the content size is the cap.
  defaultWindowSize(640, 1136, 3840, 2160, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 1136);
  defaultWindowSize(640, 1136, 0, 0, w, h);  // no desktop (offscreen)
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 1136);
}

// The whole path of a click: SDL mouse and finger events in window pixels become touches of the
// game at content coordinates; clicks on the bars are nobody's.
class TapMapping : public testing::Test {
 protected:
  // The window is wider in shape than the content, so window and content coordinates differ in
  // both offset and scale.
  TapMapping() : desktop(test::offscreenConfig(800, 1000)) {
    auto& display = desktop.platform().display();
    auto target = display.newRect(nullptr, 320, 568, 640, 1136);
    target->addEventListener("touch", [this](const TouchEvent& e) {
      touches.push_back({e.x, e.y});
      return true;
    });
    desktop.advance(17);
  }
  void push(Uint32 type, int x, int y) {
    // SDL_Event is a union: motion and button overlap, so only the member that matches the type
    // may be filled. The rest stays zero.
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      // The held button makes this a drag, not a hover.
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    SDL_PushEvent(&e);
  }
  // SDL gives finger positions as fractions of the window, 0 to 1, not pixels. The fixed id ties
  // the down and the up to one finger.
  void pushFinger(Uint32 type, float nx, float ny) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 77;
    e.tfinger.x = nx;
    e.tfinger.y = ny;
    SDL_PushEvent(&e);
  }
  sdl::Desktop desktop;
  std::vector<Point> touches;
};

TEST_F(TapMapping, a_click_lands_on_the_content_point_drawn_under_it) {
  const Letterbox box = desktop.backend().letterbox();
  // Without a bar, a mapping that forgot the offset would pass too.
  ASSERT_EQ(box.viewX, 118);
  struct Case {
    double cx, cy;
  };
  for (const Case c : {Case{320, 568}, Case{10, 10}, Case{630, 1120}}) {
    touches.clear();
    const Point out = box.toOutput({c.cx, c.cy});
    // Mouse events carry whole pixels. Rounding moves the point by up to half a pixel, about 0.57
    // content units, which the one-pixel tolerance below covers.
    push(SDL_MOUSEBUTTONDOWN, static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y)));
    push(SDL_MOUSEBUTTONUP, static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y)));
    desktop.advance(17);
    // Down and up give one touch each; fatal, because the next lines index the vector.
    ASSERT_EQ(touches.size(), 2u) << c.cx << "," << c.cy;
    // One window pixel is 1 / 0.88 content units.
    EXPECT_NEAR(touches[0].x, c.cx, 1 / box.scale);
    EXPECT_NEAR(touches[0].y, c.cy, 1 / box.scale);
  }
}

TEST_F(TapMapping, a_click_on_a_bar_is_not_a_touch) {
  // The press at x 40 is on the bar, which ends at 118. Dragging into the content and releasing
  // there must not start a touch either.
  push(SDL_MOUSEBUTTONDOWN, 40, 500);
  push(SDL_MOUSEMOTION, 400, 500);
  push(SDL_MOUSEBUTTONUP, 400, 500);
  desktop.advance(17);
  EXPECT_TRUE(touches.empty());
}

TEST_F(TapMapping, a_finger_maps_from_window_fractions) {
  const Letterbox box = desktop.backend().letterbox();
  const Point out = box.toOutput({160, 284});
  // 800 and 1000 are the fixture's window size and have to change with it.
  pushFinger(SDL_FINGERDOWN, static_cast<float>(out.x / 800), static_cast<float>(out.y / 1000));
  pushFinger(SDL_FINGERUP, static_cast<float>(out.x / 800), static_cast<float>(out.y / 1000));
  desktop.advance(17);
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_NEAR(touches[1].x, 160, 1 / box.scale);
  EXPECT_NEAR(touches[1].y, 284, 1 / box.scale);
}

}  // namespace
}  // namespace velmora::engine::sdl
