/*
 * Checks the display tree's geometry, ordering, lifetime and measuring without drawing anything.
 * Objects are created through `Display`, under a given group or directly on the stage, and their
 * content bounds are computed through the ancestors' transforms. Handles are shared, so a test can
 * go on inspecting an object after it has moved or been removed.
 */
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

class DisplayTest : public ::testing::Test {
 protected:
  Headless h;
  Display& d = h.platform().display();
};

TEST_F(DisplayTest, new_objects_sit_on_the_stage_centred_on_their_position) {
  auto r = d.newRect(nullptr, 100, 200, 40, 20);
  EXPECT_TRUE(r->isOnStage());
  // The default anchor is the centre: 100 ± 20 across and 200 ± 10 down.
  EXPECT_EQ(r->contentBounds(), (Bounds{80, 190, 120, 210}));
}

TEST_F(DisplayTest, anchors_scale_and_rotation_compose_through_groups) {
  auto g = d.newGroup();
  g->x = 100;
  g->y = 50;
  g->xScale = 2;
  auto r = d.newRect(g, 10, 0, 20, 10);
  r->anchorX = 0;
  r->anchorY = 0;
  // Only x is doubled by the group: the left edge is 100 + 10 * 2 = 120 and the width 20 * 2 = 40.
  EXPECT_EQ(r->contentBounds(), (Bounds{120, 50, 160, 60}));

  r->xScale = -1;  // mirrors around its anchor (the left edge)
  EXPECT_EQ(r->contentBounds(), (Bounds{80, 50, 120, 60}));

  r->xScale = 1;
  r->rotation = 90;  // clockwise: the width now points down
  // The rotation applies before the group's scale. The height of 10 swings to the left, covering
  // local x 0 to 10, which doubles to 100 to 120; the width of 20 runs down from 50 to 70
  // unscaled. Rounding in the rotation calls for a tolerance.
  const Bounds b = r->contentBounds();
  EXPECT_NEAR(b.xMin, 100, 1e-9);
  EXPECT_NEAR(b.xMax, 120, 1e-9);
  EXPECT_NEAR(b.yMin, 50, 1e-9);
  EXPECT_NEAR(b.yMax, 70, 1e-9);
}

TEST_F(DisplayTest, group_bounds_cover_the_children_and_anchor_children_centres_them) {
  auto g = d.newGroup();
  d.newRect(g, 0, 0, 10, 10);
  d.newRect(g, 100, 0, 10, 10);
  EXPECT_EQ(g->contentBounds(), (Bounds{-5, -5, 105, 5}));
  g->anchorChildren = true;
  g->x = 320;
  g->y = 568;
  // The children span 110 by 10, now centred on (320, 568) wherever they sit around the group's
  // own origin.
  EXPECT_EQ(g->contentBounds(), (Bounds{265, 563, 375, 573}));
}

TEST_F(DisplayTest, empty_group_has_bounds_at_its_origin) {
  auto g = d.newGroup();
  g->x = 7;
  g->y = 9;
  EXPECT_EQ(g->contentBounds(), (Bounds{7, 9, 7, 9}));
}

TEST_F(DisplayTest, insert_moves_between_groups_and_orders_children) {
  auto a = d.newGroup();
  auto b = d.newGroup();
  auto r1 = d.newRect(a, 0, 0, 1, 1);
  auto r2 = d.newRect(a, 0, 0, 1, 1);
  auto r3 = d.newRect(a, 0, 0, 1, 1);
  r1->toFront();
  // Children are indexed from 0 at the back, so the front one of three is at 2.
  EXPECT_EQ(a->child(2), r1);
  r1->toBack();
  EXPECT_EQ(a->child(0), r1);
  b->insert(r2);
  EXPECT_EQ(r2->parent(), b.get());
  EXPECT_EQ(a->numChildren(), 2u);
  // Inserting into `a` also takes `r2` out of `b`; an object has one parent at a time.
  a->insert(0, r2);
  EXPECT_EQ(a->child(0), r2);
  EXPECT_EQ(b->numChildren(), 0u);
  // `r3` is already in `a`, so this moves it within the group and the last index stays 2.
  a->insert(99, r3);  // an index past the end appends
  EXPECT_EQ(a->child(2), r3);
}

TEST_F(DisplayTest, remove_self_takes_the_subtree_off_stage_and_keeps_handles_valid) {
  auto g = d.newGroup();
  auto r = d.newRect(g, 0, 0, 1, 1);
  g->removeSelf();
  EXPECT_TRUE(g->isRemoved());
  EXPECT_TRUE(r->isRemoved());
  EXPECT_FALSE(r->isOnStage());
  r->x = 5;  // touching a removed object is harmless
  g->removeSelf();
  EXPECT_EQ(d.stage()->numChildren(), 1u);  // only the scene layer is left
}

TEST_F(DisplayTest, visibility_and_alpha_follow_ancestors) {
  auto g = d.newGroup();
  auto r = d.newRect(g, 0, 0, 1, 1);
  g->alpha = 0.5;
  r->alpha = 0.5;
  EXPECT_DOUBLE_EQ(r->worldAlpha(), 0.25);
  EXPECT_TRUE(r->isVisibleInTree());
  g->isVisible = false;
  // `r` keeps its own flag; the hidden parent alone decides this.
  EXPECT_FALSE(r->isVisibleInTree());
}

TEST_F(DisplayTest, text_is_measured_with_the_headless_metric) {
  auto t = d.newText({.text = "图标ab", .fontSize = 20});
  // At size 20 a Chinese character advances 20 and a Latin letter 11; a line is 1.2 times the
  // size, 24.
  EXPECT_DOUBLE_EQ(t->width, 20 + 20 + 11 + 11);
  EXPECT_DOUBLE_EQ(t->height, 24);
  t->setText("一二三四五");
  t->setWrapWidth(50);
  // Two characters (40) fit in 50 and a third does not, so five take three lines. The width is the
  // wrap width, not the 40 used.
  EXPECT_DOUBLE_EQ(t->width, 50);
  EXPECT_DOUBLE_EQ(t->height, 3 * 24);
}

TEST_F(DisplayTest, image_takes_its_natural_size_and_a_missing_one_is_null) {
  TempDir tmp;
  const auto& dir = tmp.path();
  h.platform().storage().setRoot(BaseDir::resource, dir);
  // A PNG signature and IHDR are all the size reader needs.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x30\0\0\0\x14", 24);
  ASSERT_EQ(writeFileAtomic(dir / "p.png", png), StorageError::ok);
  auto img = d.newImage(nullptr, "p.png", 10, 10);
  ASSERT_TRUE(img);
  // The header holds 0x30 = 48 by 0x14 = 20, used when no size is given.
  EXPECT_EQ(img->naturalWidth, 48);
  EXPECT_EQ(img->height, 20);
  auto sized = d.newImage({.path = "p.png", .width = 10.0, .height = 5.0});
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->width, 10);
  EXPECT_EQ(d.newImage(nullptr, "missing.png"), nullptr);
  EXPECT_EQ(d.newImage(nullptr, "../p.png"), nullptr);
}

}  // namespace
}  // namespace velmora::engine
