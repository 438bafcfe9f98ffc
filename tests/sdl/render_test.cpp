// Pixel tests of the painter in offscreen mode, for what goes wrong in real renderers: anchors,
// mirroring, alpha compositing, nested transforms, shapes and the size a text is drawn at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sdl/font_set.h"
#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

using test::near;

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kGreen{0, 255, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kBlack{0, 0, 0, 255};

class Render : public testing::Test {
 protected:
  Render() : desktop(test::offscreenConfig()) {}
  Display& display() { return desktop.platform().display(); }
  std::unique_ptr<test::Picture> shot() {
    desktop.advance(17);
    auto p = test::grab(desktop, dir);
    EXPECT_TRUE(p && p->ok());
    return p;
  }
  test::TempDir dir;
  Desktop desktop;
};

TEST_F(Render, an_anchor_puts_that_point_of_the_object_at_x_y) {
  struct Case {
    double ax, ay;
    int left, top;  // expected top-left corner of a 100 × 60 rect placed at (200, 300)
  };
  for (const Case c : {Case{0, 0, 200, 300}, Case{0.5, 0.5, 150, 270}, Case{1, 1, 100, 240}, Case{0, 1, 200, 240}}) {
    SCOPED_TRACE(testing::Message() << "anchor " << c.ax << "," << c.ay);
    auto r = display().newRect(nullptr, 0, 0, 100, 60);
    r->anchorX = c.ax;
    r->anchorY = c.ay;
    r->x = 200;
    r->y = 300;
    r->fill = kRed;
    auto p = shot();
    EXPECT_TRUE(near(p->at(c.left + 1, c.top + 1), kRed));
    EXPECT_TRUE(near(p->at(c.left + 98, c.top + 58), kRed));
    EXPECT_TRUE(near(p->at(c.left - 1, c.top + 30), kBlack));
    EXPECT_TRUE(near(p->at(c.left + 50, c.top - 1), kBlack));
    EXPECT_TRUE(near(p->at(c.left + 100, c.top + 30), kBlack));
    EXPECT_TRUE(near(p->at(c.left + 50, c.top + 60), kBlack));
    r->removeSelf();
  }
}

TEST_F(Render, negative_scale_mirrors_and_rotation_turns_a_picture) {
  // Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
  test::writePng(dir / "quad.png", 40, 40, [](int x, int y) {
    if (y < 20) return x < 20 ? kRed : kGreen;
    return x < 20 ? kBlue : kWhite;
  });
  struct Case {
    double xs, ys, rotation;
    Color topLeft, topRight;
  };
  const std::vector<Case> cases = {
      {1, 1, 0, kRed, kGreen},     {-1, 1, 0, kGreen, kRed},   {1, -1, 0, kBlue, kWhite},
      {-1, -1, 0, kWhite, kBlue},  {1, 1, 180, kWhite, kBlue}, {1, 1, 90, kBlue, kRed},
      {-2, 2, 0, kGreen, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.xs << "," << c.ys << " rotation " << c.rotation);
    auto img = display().newImage(nullptr, (dir / "quad.png").string(), 0, 0);
    ASSERT_TRUE(img);
    img->x = 300;
    img->y = 400;
    img->xScale = c.xs;
    img->yScale = c.ys;
    img->rotation = c.rotation;
    auto p = shot();
    const int q = static_cast<int>(10 * std::abs(c.xs));
    EXPECT_TRUE(near(p->at(300 - q, 400 - q), c.topLeft, 8));
    EXPECT_TRUE(near(p->at(300 + q, 400 - q), c.topRight, 8));
    img->removeSelf();
  }
}

TEST_F(Render, alpha_multiplies_down_the_groups_and_blends_over_what_is_below) {
  auto half = display().newRect(nullptr, 50, 50, 40, 40);
  half->fill = kWhite;
  half->alpha = 0.5;
  auto group = display().newGroup();
  group->alpha = 0.5;
  auto quarter = display().newRect(group, 150, 50, 40, 40);
  quarter->fill = kWhite;
  quarter->alpha = 0.5;
  auto under = display().newRect(nullptr, 250, 50, 40, 40);
  under->fill = kRed;
  auto over = display().newRect(nullptr, 250, 50, 40, 40);
  over->fill = Color{0, 0, 255, 128};
  // JPEG like the share banners: a white picture, tinted red by its fill.
  test::writePng(dir / "white.png", 20, 20, [](int, int) { return kWhite; });
  ASSERT_TRUE(test::writeJpeg(dir / "white.jpg", dir / "white.png"));
  auto tinted = display().newImage(nullptr, (dir / "white.jpg").string(), 350, 50);
  ASSERT_TRUE(tinted);
  tinted->fill = Color{255, 0, 0, 255};
  auto hidden = display().newRect(nullptr, 450, 50, 40, 40);
  hidden->fill = kWhite;
  hidden->isVisible = false;

  auto p = shot();
  EXPECT_TRUE(near(p->at(50, 50), Color::grey(128), 2));
  EXPECT_TRUE(near(p->at(150, 50), Color::grey(64), 2));
  EXPECT_TRUE(near(p->at(250, 50), Color{127, 0, 128, 255}, 2));
  EXPECT_TRUE(near(p->at(350, 50), kRed, 2));
  EXPECT_TRUE(near(p->at(450, 50), kBlack));
}

TEST_F(Render, nested_group_transforms_draw_where_the_engine_bounds_say) {
  auto outer = display().newGroup();
  outer->x = 320;
  outer->y = 500;
  outer->rotation = 90;
  auto inner = display().newGroup(outer);
  inner->x = 100;
  inner->xScale = 2;
  inner->yScale = 3;
  auto r = display().newRect(inner, 0, 0, 20, 10);
  r->fill = kGreen;
  auto p = shot();
  // 100 units along the outer x axis, turned clockwise a quarter, is 100 units down.
  const Bounds b = r->contentBounds();
  EXPECT_NEAR(b.xMin, 320 - 15, 1e-6);
  EXPECT_NEAR(b.yMin, 600 - 20, 1e-6);
  EXPECT_TRUE(near(p->at(static_cast<int>(b.xMin) + 1, static_cast<int>(b.yMin) + 1), kGreen));
  EXPECT_TRUE(near(p->at(static_cast<int>(b.xMax) - 2, static_cast<int>(b.yMax) - 2), kGreen));
  EXPECT_TRUE(near(p->at(static_cast<int>(b.xMin) - 2, 600), kBlack));
  EXPECT_TRUE(near(p->at(static_cast<int>(b.xMax) + 1, 600), kBlack));
  EXPECT_TRUE(near(p->at(320, static_cast<int>(b.yMax) + 1), kBlack));
}

TEST_F(Render, rounded_rects_and_circles_leave_their_corners_empty) {
  auto rr = display().newRoundedRect(nullptr, 200, 200, 200, 100, 30);
  rr->fill = kBlue;
  auto c = display().newCircle(nullptr, 450, 200, 50);
  c->fill = kRed;
  c->stroke = kWhite;
  c->strokeWidth = 4;
  auto p = shot();
  EXPECT_TRUE(near(p->at(200, 200), kBlue));
  EXPECT_TRUE(near(p->at(102, 152), kBlack));  // inside the box, outside the rounding
  EXPECT_TRUE(near(p->at(130, 152), kBlue));   // straight top edge
  EXPECT_TRUE(near(p->at(450, 200), kRed));
  EXPECT_TRUE(near(p->at(450 - 49, 200), kWhite, 40));  // the stroke sits on the edge
  EXPECT_TRUE(near(p->at(450 - 40, 200 - 40), kBlack));  // the bounding box's corner
}

TEST_F(Render, a_scroll_view_clips_its_content_to_its_viewport_over_its_background) {
  auto scroll = display().newScrollView(ScrollViewDef{.left = 100, .top = 100, .width = 200, .height = 100,
                                                      .scrollHeight = 400, .hideBackground = false,
                                                      .backgroundColor = kBlue});
  auto tall = display().newRect(scroll, 50, 150, 60, 300);  // runs out of the bottom of the viewport
  tall->fill = kRed;
  auto p = shot();
  EXPECT_TRUE(near(p->at(250, 150), kBlue));
  EXPECT_TRUE(near(p->at(150, 150), kRed));
  EXPECT_TRUE(near(p->at(150, 210), kBlack));  // below the viewport: clipped
  scroll->scrollToPosition(-80);
  p = shot();
  EXPECT_TRUE(near(p->at(150, 105), kRed));  // content moved up under the clip
  EXPECT_TRUE(near(p->at(150, 210), kBlack));
}

TEST_F(Render, a_web_view_shows_its_page_and_a_tap_opens_it_in_the_browser) {
  int gameTouches = 0;
  auto under = display().newRect(nullptr, 320, 568, 640, 1136);
  under->fill = kBlack;
  under->addEventListener("touch", [&](const TouchEvent&) {
    ++gameTouches;
    return true;
  });
  auto view = display().newWebView(nullptr, 320, 568, 400, 300);
  view->request("http://127.0.0.1/side/velmora/ads/wall.php");
  auto p = shot();
  EXPECT_TRUE(near(p->at(130, 430), kWhite));  // the panel covers the view's rectangle
  EXPECT_TRUE(near(p->at(110, 410), kBlack));
  EXPECT_GT(p->inkBounds(kWhite).width(), 100);  // and names the page

  desktop.tap(320, 600);
  EXPECT_EQ(gameTouches, 0);
  EXPECT_EQ(desktop.backend().openedUrls(), std::vector<std::string>{"http://127.0.0.1/side/velmora/ads/wall.php"});
  desktop.tap(320, 900);  // beside it the game is touched as usual
  EXPECT_EQ(gameTouches, 2);
  view->removeSelf();
  desktop.advance(17);
  desktop.tap(320, 600);
  EXPECT_EQ(gameTouches, 4);
}

TEST_F(Render, a_text_is_drawn_inside_the_size_it_was_measured_at) {
  struct Case {
    const char* text;
    const char* font;
    double size;
    double wrap;
  };
  const std::vector<Case> cases = {
      {"读取中…", "system", 30, 0},
      {"这个应用很有趣！❤☆", "system-bold", 28, 0},
      {"Level 12 图标　上限增加了。", "system", 24, 0},
      {"第一行\n第二行比较长一点", "system", 26, 0},
      {"这是一个很长的句子，需要在宽度之内换行显示出来。", "system", 24, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = display().newText(TextDef{.text = c.text, .x = 40, .y = 100, .width = c.wrap, .font = c.font,
                                       .fontSize = c.size});
    t->anchorX = 0;
    t->anchorY = 0;
    t->x = 40;
    t->y = 100;
    auto p = shot();
    const Bounds ink = p->inkBounds(kBlack);
    ASSERT_GT(ink.width(), 0);
    // All the ink lies in the measured box; a glyph may overhang its advance by a pixel.
    EXPECT_GE(ink.xMin, 40 - 1);
    EXPECT_GE(ink.yMin, 100);
    EXPECT_LE(ink.xMax, 40 + t->width + 1);
    EXPECT_LE(ink.yMax, 100 + t->height);
    // …and fills it: no line lost, no text drawn at a smaller size than measured.
    if (c.wrap == 0) {
      EXPECT_GE(ink.width(), t->width * 0.9);
    }
    EXPECT_GE(ink.height(), t->height * 0.6);
    t->removeSelf();
  }
}

TEST_F(Render, a_text_is_rasterised_again_only_when_what_it_shows_changes) {
  auto t = display().newText(TextDef{.text = "回复饮料", .x = 320, .y = 300, .fontSize = 30});
  desktop.advance(17);
  const auto base = desktop.backend().textRenders();
  t->x += 50;
  t->alpha = 0.5;
  t->xScale = 1.5;
  t->rotation = 20;
  t->fill.a = 128;
  desktop.advance(100);
  EXPECT_EQ(desktop.backend().textRenders(), base);
  t->setText("回复饮料 2");
  desktop.advance(17);
  EXPECT_EQ(desktop.backend().textRenders(), base + 1);
  t->setFont(std::string(systemFontBold), 30);
  desktop.advance(17);
  EXPECT_EQ(desktop.backend().textRenders(), base + 2);
  t->fill = Color{255, 0, 0, 128};
  desktop.advance(17);
  EXPECT_EQ(desktop.backend().textRenders(), base + 3);
}

TEST(RenderOnDemand, offscreen_frames_can_be_left_undrawn_until_a_screenshot) {
  test::TempDir dir;
  auto config = test::offscreenConfig();
  config.sdl.drawEveryFrame = false;
  Desktop desktop(config);
  auto r = desktop.platform().display().newRect(nullptr, 100, 100, 50, 50);
  r->fill = kRed;
  desktop.platform().display().newText(TextDef{.text = "读取中…", .x = 320, .y = 300});
  desktop.advance(5000);
  EXPECT_EQ(desktop.backend().textRenders(), 0u);
  auto p = test::grab(desktop, dir);
  ASSERT_TRUE(p && p->ok());
  EXPECT_TRUE(near(p->at(100, 100), kRed));
  EXPECT_EQ(desktop.backend().textRenders(), 1u);
}

TEST_F(Render, the_cjk_face_draws_chinese_and_the_symbol_face_the_heart) {
  auto& fonts = desktop.backend().fonts();
  ASSERT_TRUE(fonts.ok()) << fonts.error();
  for (char32_t cp : {U'读', U'☆', U'\u3000', U'！'}) {
    EXPECT_EQ(fonts.faceFileFor(cp, systemFont), fonts.paths().regular) << static_cast<unsigned>(cp);
  }
  EXPECT_EQ(fonts.faceFileFor(U'❤', systemFont), fonts.paths().fallback);
  EXPECT_EQ(fonts.faceFileFor(U'❤', systemFontBold), fonts.paths().fallbackBold);
  // The ideographic space is a full character wide and draws nothing.
  const auto space = desktop.backend().measureText({std::string(systemFont), 30}, "\u3000", 0);
  EXPECT_NEAR(space.width, 30, 1);
}

}  // namespace
}  // namespace velmora::engine::sdl

namespace velmora::engine::sdl {
namespace {

// An embossed label: a white highlight a pixel down and right of the glyphs and a dark shadow a
// pixel up and left, over a mid-grey ground where both show; a plain label has neither.
TEST(RenderEmbossed, an_embossed_label_carries_a_highlight_below_right_and_a_shadow_above_left) {
  test::TempDir dir;
  Desktop desktop(test::offscreenConfig());
  Display& display = desktop.platform().display();
  auto ground = display.newRect(nullptr, 320, 568, 640, 1136);
  ground->fill = Color{128, 128, 128, 255};
  // A red face tells the face (red), the highlight (white) and the shadow (dark) apart.
  auto make = [&](double y, bool embossed) {
    auto label = display.newText(TextDef{.text = "一一一", .x = 320, .y = y, .font = std::string(systemFontBold),
                                         .fontSize = 60, .color = {220, 40, 40, 255}});
    label->embossed = embossed;
    return label;
  };
  auto plain = make(300, false);
  auto embossed = make(600, true);
  desktop.advance(17);
  auto shot = test::grab(desktop, dir);
  ASSERT_TRUE(shot && shot->ok());
  auto light = [](Color c) { return c.r > 190 && c.g > 190; };
  auto dark = [](Color c) { return c.r < 100 && c.g < 100; };
  auto face = [](Color c) { return c.r > 150 && c.g < 100; };
  auto count = [&](const Text& label, auto&& test) {
    const Bounds box = label.contentBounds();
    int n = 0;
    for (int y = static_cast<int>(box.yMin) - 3; y <= static_cast<int>(box.yMax) + 3; ++y) {
      for (int x = static_cast<int>(box.xMin) - 3; x <= static_cast<int>(box.xMax) + 3; ++x) n += test(shot->at(x, y));
    }
    return n;
  };
  EXPECT_EQ(count(*plain, light), 0);
  EXPECT_EQ(count(*plain, dark), 0);
  EXPECT_GT(count(*embossed, light), 100);
  EXPECT_GT(count(*embossed, dark), 100);
  // Down the middle of the first stroke: the shadow just over its top edge, the highlight under
  // its bottom edge.
  const Bounds box = embossed->contentBounds();
  const int x = static_cast<int>((box.xMin + box.xMax) / 2);
  int top = -1, bottom = -1;
  for (int y = static_cast<int>(box.yMin); y <= static_cast<int>(box.yMax); ++y) {
    if (!face(shot->at(x, y))) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GT(top, 0);
  EXPECT_TRUE(dark(shot->at(x, top - 1)) || dark(shot->at(x, top - 2))) << "shadow above";
  EXPECT_TRUE(light(shot->at(x, bottom + 1)) || light(shot->at(x, bottom + 2))) << "highlight below";
  EXPECT_EQ(embossed->contentBounds().height(), plain->contentBounds().height()) << "measured the same";
}

}  // namespace
}  // namespace velmora::engine::sdl
