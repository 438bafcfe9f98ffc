// A frame redraws only what changed: the rectangles of objects that moved, appeared, vanished or
// changed their look, and the picture that comes out is the one a whole redraw gives.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "sdl/damage.h"
#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

SDL_Rect rect(int x, int y, int w, int h) { return SDL_Rect{x, y, w, h}; }

bool sameRects(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].w != b[i].w || a[i].h != b[i].h) return false;
  }
  return true;
}

TEST(DamageTracker, redraws_what_appeared_vanished_or_changed_and_all_when_the_order_changed) {
  const SDL_Rect view = rect(0, 0, 640, 1136);
  const DrawnItem ground{view, 1};
  const DrawnItem figure{rect(100, 100, 50, 50), 2};
  const DrawnItem moved{rect(100, 104, 50, 50), 2};
  const DrawnItem label{rect(400, 20, 80, 30), 3};
  const DrawnItem relabelled{rect(400, 20, 80, 30), 4};
  struct Case {
    const char* what;
    std::vector<DrawnItem> before;
    std::vector<DrawnItem> after;
    std::vector<SDL_Rect> damage;
  };
  const std::vector<Case> cases = {
      {"nothing changed", {ground, figure, label}, {ground, figure, label}, {}},
      {"a move: old and new rectangles, merged", {ground, figure, label}, {ground, moved, label}, {rect(100, 100, 50, 54)}},
      {"a new look in place", {ground, figure, label}, {ground, figure, relabelled}, {rect(400, 20, 80, 30)}},
      {"gone", {ground, figure, label}, {ground, label}, {rect(100, 100, 50, 50)}},
      {"new", {ground, label}, {ground, figure, label}, {rect(100, 100, 50, 50)}},
      {"two apart stay two", {ground, figure, label}, {ground, moved, relabelled}, {rect(100, 100, 50, 54), rect(400, 20, 80, 30)}},
      {"the order of what stayed changed", {ground, figure, label}, {ground, label, figure}, {view}},
      {"cut to the content area", {ground}, {ground, DrawnItem{rect(600, 1100, 100, 100), 9}}, {rect(600, 1100, 40, 36)}},
  };
  for (const Case& c : cases) {
    DamageTracker tracker;
    EXPECT_TRUE(sameRects(tracker.update(c.before, view), {view})) << c.what << ": the first frame is whole";
    EXPECT_TRUE(sameRects(tracker.update(c.after, view), c.damage)) << c.what;
  }
  DamageTracker tracker;
  tracker.update({ground}, view);
  EXPECT_TRUE(sameRects(tracker.update({ground}, rect(0, 0, 320, 568)), {rect(0, 0, 320, 568)})) << "a new window size";
  tracker.reset();
  EXPECT_TRUE(sameRects(tracker.update({ground}, rect(0, 0, 320, 568)), {rect(0, 0, 320, 568)})) << "after a reset";
}

TEST(DamageTracker, many_small_rectangles_merge_down_to_the_bound) {
  std::vector<SDL_Rect> rects;
  for (int i = 0; i < 30; ++i) rects.push_back(rect(i * 20, (i % 5) * 200, 10, 10));
  const std::vector<SDL_Rect> merged = mergeRects(rects, DamageTracker::maxRects);
  EXPECT_EQ(merged.size(), DamageTracker::maxRects);
  for (const SDL_Rect& r : rects) {
    bool covered = false;
    for (const SDL_Rect& m : merged) {
      SDL_Rect both{};
      covered = covered || (SDL_IntersectRect(&r, &m, &both) && both.w == r.w && both.h == r.h);
    }
    EXPECT_TRUE(covered) << r.x << "," << r.y;
  }
  EXPECT_EQ(mergeRects({rect(0, 0, 10, 10), rect(10, 0, 10, 10)}, 8).size(), 1u) << "touching rectangles are one";
}

class DamageTest : public testing::Test {
 protected:
  DamageTest() : desktop(test::offscreenConfig()) {}
  Display& display() { return desktop.platform().display(); }
  SdlBackend& backend() { return desktop.backend(); }
  test::TempDir dir;
  Desktop desktop;
};

// The home screen's case: a screen of static layers and one figure bobbing 5 units a second.
TEST_F(DamageTest, a_bobbing_figure_redraws_only_its_old_and_new_rectangles_and_the_picture_matches_a_whole_redraw) {
  test::writePng(dir / "figure.png", 64, 64, [](int x, int y) {
    return Color{(x * 4) & 255, (y * 4) & 255, 128, (x + y) % 7 == 0 ? 0 : 255};
  });
  display().newRect(nullptr, 320, 568, 640, 1136)->fill = Color{40, 60, 90, 255};
  auto header = display().newRect(nullptr, 320, 40, 640, 80);
  header->fill = Color{200, 80, 80, 255};
  display().newText(TextDef{.text = "等级 12", .x = 100, .y = 40, .fontSize = 28});
  display().newText(TextDef{.text = "主页", .x = 320, .y = 1100, .fontSize = 28});
  auto figure = display().newImage(ImageDef{.path = (dir / "figure.png").string(), .x = 320, .y = 600,
                                            .width = 300.0, .height = 500.0});
  ASSERT_TRUE(figure);
  desktop.advance(100);
  ASSERT_TRUE(backend().lastDamage().whole) << "the first frame is drawn whole";

  std::function<void(bool)> bob = [&](bool down) {
    TransitionDef step{.time = 1000, .y = figure->y + (down ? 5.0 : -5.0), .easing = Easing::inOutCubic};
    step.onComplete = [&, down](const DisplayObjectPtr&) { bob(!down); };
    desktop.platform().transition().to(figure, step);
  };
  bob(true);
  // The figure's rectangle over the whole bob, with the painter's margin around it.
  const Letterbox box = backend().letterbox();
  const double top = 600 - 250 - 5, bottom = 600 + 250 + 10;
  const int x0 = static_cast<int>(std::floor(box.viewX + (320 - 150) * box.scale)) - 3;
  const int x1 = static_cast<int>(std::ceil(box.viewX + (320 + 150) * box.scale)) + 3;
  const int y0 = static_cast<int>(std::floor(box.viewY + top * box.scale)) - 3;
  const int y1 = static_cast<int>(std::ceil(box.viewY + bottom * box.scale)) + 3;
  std::uint64_t frames = 0;
  std::uint64_t pixels = 0;
  for (int i = 0; i < 150; ++i) {
    const std::uint64_t before = backend().framesDrawn();
    desktop.advance(17);
    if (backend().framesDrawn() == before) continue;
    ++frames;
    const SdlBackend::FrameDamage& damage = backend().lastDamage();
    ASSERT_FALSE(damage.whole) << "frame " << i;
    for (const auto& r : damage.rects) {
      EXPECT_GE(r[0], x0);
      EXPECT_LE(r[0] + r[2], x1);
      EXPECT_GE(r[1], y0);
      EXPECT_LE(r[1] + r[3], y1);
    }
    EXPECT_LE(damage.objects, 2u) << "the ground under the figure and the figure; not the header, nor the texts";
    EXPECT_LE(damage.pixels, 2u * static_cast<std::uint64_t>((x1 - x0) * (y1 - y0)));
    pixels += damage.pixels;
  }
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, 60u) << "a fraction of a pixel moves nothing: most frames draw nothing";
  EXPECT_LT(pixels / frames, 640u * 1136u / 2u) << "a frame redraws the figure's part of the screen, not the screen";

  auto kept = test::grab(desktop, dir, "kept.png");
  backend().redrawWhole();
  auto whole = test::grab(desktop, dir, "whole.png");
  ASSERT_TRUE(kept->ok() && whole->ok());
  const test::PictureDiff diff = test::compare(*kept, *whole);
  EXPECT_EQ(diff.mean, 0.0);
  EXPECT_EQ(diff.changed, 0.0);
}

// Everything the painter draws, changing at once under and over each other: still the picture of
// a whole redraw.
TEST_F(DamageTest, turning_fading_and_relabelled_objects_over_each_other_match_a_whole_redraw) {
  test::writePng(dir / "sprite.png", 48, 48, [](int x, int y) { return Color{x * 5, 255 - y * 5, 60, 255}; });
  display().newRect(nullptr, 320, 568, 640, 1136)->fill = Color{20, 20, 30, 255};
  auto label = display().newText(TextDef{.text = "0", .x = 300, .y = 300, .fontSize = 40});
  auto ring = display().newCircle(nullptr, 330, 320, 60);
  ring->fill = Color{255, 255, 0, 120};
  auto sprite = display().newImage(nullptr, (dir / "sprite.png").string(), 280, 280);
  auto panel = display().newRoundedRect(nullptr, 500, 800, 200, 120, 20);
  panel->fill = Color{255, 255, 255, 200};
  ASSERT_TRUE(sprite);
  desktop.platform().transition().to(sprite, TransitionDef{.time = 2000, .x = 420.0, .rotation = 300.0});
  desktop.platform().transition().to(ring, TransitionDef{.time = 2000, .alpha = 0.2});
  desktop.platform().transition().to(panel, TransitionDef{.time = 2000, .y = 700.0});
  for (int i = 0; i < 100; ++i) {
    desktop.advance(17);
    if (i % 10 == 0) label->setText(std::to_string(i * 37));
  }
  auto kept = test::grab(desktop, dir, "kept.png");
  backend().redrawWhole();
  auto whole = test::grab(desktop, dir, "whole.png");
  ASSERT_TRUE(kept->ok() && whole->ok());
  const test::PictureDiff diff = test::compare(*kept, *whole);
  EXPECT_EQ(diff.mean, 0.0);
  EXPECT_EQ(diff.changed, 0.0);
}

}  // namespace
}  // namespace velmora::engine::sdl
