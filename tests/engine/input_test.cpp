/*
 * Checks how simulated fingers become touch and tap events and which display objects hear them.
 * Headless produces the finger actions, the input code finds the objects under the point, and
 * their listeners write to a shared log whose order the tests compare. A listener's return value
 * steers the route: true consumes the event, false lets it go on to the next listener or the
 * object beneath. Later tests cover what overrides that route, namely focus, a removed target and
 * a scroll view that takes over a drag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

class InputTest : public ::testing::Test {
 protected:
  Headless h;
  // Bound to an object inside h, so h must stay declared first.
  Display& d = h.platform().display();
  std::vector<std::string> log;

  // Records "<name>:<event>[:<phase>]" and answers `consume`.
  TouchListener rec(std::string name, bool consume) {
    // Copies name and consume, since the listener lives on after rec() has returned. Only touch
    // entries get a phase, so a tap logs as "above:tap" and a touch as "above:touch:began".
    return [this, name, consume](const TouchEvent& e) {
      log.push_back(name + ":" + e.name + (e.name == "touch" ? ":" + std::string(phaseName(e.phase)) : ""));
      return consume;
    };
  }
};

// Each event is routed on its own. The upper object declines touch, so the lower one hears both
// phases too, but it accepts the tap, so the lower tap listener stays silent.
TEST_F(InputTest, a_finger_gives_began_ended_then_tap_to_the_topmost_accepting_listener) {
  auto below = d.newRect(nullptr, 100, 100, 50, 50);
  auto above = d.newRect(nullptr, 100, 100, 50, 50);
  below->addEventListener("touch", rec("below", true));
  below->addEventListener("tap", rec("below", true));
  above->addEventListener("touch", rec("above", false));
  above->addEventListener("tap", rec("above", true));
  EXPECT_TRUE(h.tap(100, 100));
  EXPECT_EQ(log, (std::vector<std::string>{"above:touch:began", "below:touch:began", "above:touch:ended",
                                           "below:touch:ended", "above:tap"}));
}

TEST_F(InputTest, listeners_of_one_object_run_in_order_until_one_consumes) {
  auto r = d.newRect(nullptr, 10, 10, 20, 20);
  r->addEventListener("tap", rec("first", false));
  r->addEventListener("tap", rec("second", true));
  r->addEventListener("tap", rec("third", true));
  EXPECT_TRUE(h.tap(10, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"first:tap", "second:tap"}));
}

// The cover consumes touch, yet that does not count as consuming the tap that follows.
TEST_F(InputTest, an_object_without_a_listener_for_the_event_does_not_block_it) {
  auto below = d.newRect(nullptr, 10, 10, 20, 20);
  auto touchOnly = d.newRect(nullptr, 10, 10, 20, 20);
  below->addEventListener("tap", rec("below", true));
  touchOnly->addEventListener("touch", rec("cover", true));
  h.tap(10, 10);
  EXPECT_EQ(log.back(), "below:tap");
}

// One row of the table below: the object's settings and whether a tap on it should be consumed.
struct HitCase {
  const char* name;
  double alpha;
  bool visible;
  bool hitTestable;
  bool hit;
};

// Adds the parameter to the fixture, so each row runs with a fresh Headless and an empty log.
class HitTestable : public InputTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTestable, visibility_decides_hits_and_alpha_does_not) {
  const HitCase& c = GetParam();
  auto r = d.newRect(nullptr, 10, 10, 20, 20);
  r->alpha = c.alpha;
  r->isVisible = c.visible;
  r->isHitTestable = c.hitTestable;
  r->addEventListener("tap", rec("r", true));
  EXPECT_EQ(h.tap(10, 10), c.hit);
}

INSTANTIATE_TEST_SUITE_P(Cases, HitTestable,
                         ::testing::Values(HitCase{"opaque", 1, true, false, true},
                                           HitCase{"transparent_touch_area", 0, true, false, true},
                                           HitCase{"hidden", 1, false, false, false},
                                           HitCase{"hidden_but_hit_testable", 1, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, hidden_parent_hides_children_from_touches) {
  auto g = d.newGroup();
  auto r = d.newRect(g, 10, 10, 20, 20);
  r->addEventListener("tap", rec("r", true));
  g->isVisible = false;
  EXPECT_FALSE(h.tap(10, 10));
}

// All three decline the tap, so the log shows the full route: the child first, then its group,
// then whatever lies under the group.
TEST_F(InputTest, a_group_hears_after_its_children_and_before_objects_beneath) {
  auto beneath = d.newRect(nullptr, 10, 10, 100, 100);
  auto g = d.newGroup();
  auto child = d.newRect(g, 10, 10, 20, 20);
  beneath->addEventListener("tap", rec("beneath", false));
  g->addEventListener("tap", rec("group", false));
  child->addEventListener("tap", rec("child", false));
  h.tap(10, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"child:tap", "group:tap", "beneath:tap"}));
}

TEST_F(InputTest, hits_follow_the_shape_of_circles_and_rotated_objects) {
  auto c = d.newCircle(nullptr, 100, 100, 10);
  c->addEventListener("tap", rec("circle", true));
  // The distance from the centre is sqrt(8² + 8²) = 11.3, more than the radius of 10. For (105,
  // 105) it is 7.1, which is inside.
  EXPECT_FALSE(h.tap(108, 108));  // inside the box, outside the circle
  EXPECT_TRUE(h.tap(105, 105));
  auto bar = d.newRect(nullptr, 300, 300, 100, 10);
  // Turned by 90 degrees, the 100 x 10 bar spans x 295 to 305 and y 250 to 350. The point (340,
  // 300) would hit it unrotated and now misses, while (300, 340) hits.
  bar->rotation = 90;
  bar->addEventListener("tap", rec("bar", true));
  EXPECT_FALSE(h.tap(340, 300));
  EXPECT_TRUE(h.tap(300, 340));
}

TEST_F(InputTest, focus_routes_moves_and_the_end_to_the_focused_object) {
  auto a = d.newRect(nullptr, 50, 50, 20, 20);
  auto b = d.newRect(nullptr, 300, 300, 20, 20);
  a->addEventListener("touch", [&](const TouchEvent& e) {
    log.push_back("a:" + std::string(phaseName(e.phase)));
    // From here on the finger belongs to a, wherever it goes. The drag ends on top of b, whose
    // listener would otherwise log the end.
    if (e.phase == TouchPhase::began) h.platform().input().setFocus(e.target);
    return true;
  });
  b->addEventListener("touch", rec("b", true));
  h.drag(50, 50, 300, 300, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:moved", "a:moved", "a:ended"}));
  EXPECT_EQ(h.platform().input().focus(), nullptr);  // cleared when the finger lifts
}

TEST_F(InputTest, a_finger_that_moved_away_gives_no_tap) {
  auto r = d.newRect(nullptr, 100, 100, 200, 200);
  r->addEventListener("tap", rec("r", true));
  // A move of 50 is too far for a tap and the 10 below is not, so the limit lies between them.
  h.drag(100, 100, 150, 100);
  EXPECT_TRUE(log.empty());
  h.drag(100, 100, 110, 100);  // within the slop it is still a tap
  EXPECT_EQ(log, (std::vector<std::string>{"r:tap"}));
}

TEST_F(InputTest, a_quick_second_tap_counts_two_and_a_late_one_counts_one) {
  auto r = d.newRect(nullptr, 100, 100, 50, 50);
  std::vector<int> taps;
  r->addEventListener("tap", [&](const TouchEvent& e) {
    taps.push_back(e.numTaps);
    return true;
  });
  h.tap(100, 100);
  h.advance(200);
  // Slightly off the first point on purpose: a second tap need not hit exactly the same spot to
  // count as two, as long as it comes soon enough.
  h.tap(102, 101);
  h.advance(1000);
  h.tap(100, 100);
  EXPECT_EQ(taps, (std::vector<int>{1, 2, 1}));
}

TEST_F(InputTest, a_listener_removing_its_object_stops_the_event_there) {
  auto below = d.newRect(nullptr, 10, 10, 20, 20);
  auto above = d.newRect(nullptr, 10, 10, 20, 20);
  below->addEventListener("tap", rec("below", true));
  // Returns false, which would normally pass the tap on to the object below. Because the target
  // has removed itself, the event ends here, and only the second tap reaches the lower object.
  above->addEventListener("tap", [&](const TouchEvent& e) {
    e.target->removeSelf();
    return false;
  });
  h.tap(10, 10);
  EXPECT_TRUE(log.empty());
  h.tap(10, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"below:tap"}));
}

// The cell accepts the touch at first, but once the drag scrolls, it gets cancelled instead of
// moved or ended, and no tap follows. A cell that starts something on began therefore has to undo
// it on cancelled.
TEST_F(InputTest, scroll_view_takes_over_a_vertical_drag_from_a_child) {
  auto sv = d.newScrollView({.left = 0, .top = 200, .width = 640, .height = 400, .scrollHeight = 1000});
  auto cell = d.newRect(nullptr, 320, 50, 200, 100);
  sv->insert(cell);
  cell->addEventListener("touch", rec("cell", true));
  cell->addEventListener("tap", rec("cell", true));
  // The cell covers y 200 to 300 on screen, so the finger starts on it. Moving from 250 to 150
  // scrolls the content by -100.
  h.drag(320, 250, 320, 150, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"cell:touch:began", "cell:touch:cancelled"}));
  EXPECT_DOUBLE_EQ(sv->scrollY(), -100);
  EXPECT_EQ(cell->contentBounds().yMin, 200 + 0 - 100);

  h.drag(320, 250, 320, -2000, 4);  // dragging clamps at the end of the content
  // The lowest offset is viewport height minus content height, 400 - 1000 = -600, although the
  // finger travelled 2250.
  EXPECT_DOUBLE_EQ(sv->scrollY(), -600);
  log.clear();
  h.tap(320, 100);  // outside the viewport the clipped cell cannot be hit
  EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, scroll_to_position_animates_on_the_frame_step) {
  auto sv = d.newScrollView({.width = 640, .height = 400, .scrollHeight = 2000});
  sv->scrollToPosition(-350, 100);
  // The call only starts the animation; the position changes when frames advance. After 50 of 100
  // ms it is somewhere between, and after 150 ms it rests exactly on the target.
  EXPECT_DOUBLE_EQ(sv->scrollY(), 0);
  h.advance(50);
  EXPECT_LT(sv->scrollY(), 0);
  EXPECT_GT(sv->scrollY(), -350);
  h.advance(100);
  EXPECT_DOUBLE_EQ(sv->scrollY(), -350);
}

}  // namespace
}  // namespace velmora::engine
