/*
 * Checks the easing curves as plain functions, then the transitions that apply them to a display
 * object over headless time. Each transition test sets properties on a rectangle, starts a
 * transition, advances the clock and reads the properties back, while callbacks append to a log
 * that shows which of them ran and in what order. Cancelling, pausing and removing the object are
 * tested partway through a run or before its first frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

// Written out by hand: a curve added to the enum is covered by the endpoint test once it is listed
// here too.
constexpr Easing allEasings[] = {Easing::linear,     Easing::inQuad,  Easing::outQuad,   Easing::inOutQuad,
                                 Easing::inCubic,    Easing::outCubic, Easing::inOutCubic, Easing::inBack,
                                 Easing::outBack,    Easing::inOutBack, Easing::inSine,   Easing::outSine,
                                 Easing::inOutSine,  Easing::inExpo,  Easing::outExpo};

TEST(EasingTest, every_curve_starts_at_zero_and_ends_at_one) {
  for (Easing e : allEasings) {
    EXPECT_NEAR(ease(e, 0), 0, 1e-3) << easingName(e);
    // The start may be off by 0.001, but the end has to be exact so that a finished transition
    // lands on its target.
    EXPECT_DOUBLE_EQ(ease(e, 1), 1) << easingName(e);
    EXPECT_DOUBLE_EQ(ease(e, 2), 1) << easingName(e) << " clamps progress";
  }
}

TEST(EasingTest, back_curves_leave_the_range_and_the_others_stay_inside) {
  EXPECT_GT(ease(Easing::outBack, 0.7), 1.05);   // overshoots, then settles
  EXPECT_LT(ease(Easing::inBack, 0.3), -0.05);   // pulls back first
  EXPECT_LT(ease(Easing::inOutBack, 0.1), 0);
  EXPECT_GT(ease(Easing::inOutBack, 0.9), 1);
  for (Easing e : {Easing::linear, Easing::inQuad, Easing::outQuad, Easing::inOutCubic}) {
    // Adding 0.05 repeatedly accumulates rounding, so the loop may stop just short of 1; the
    // endpoint test covers 1 itself.
    for (double t = 0; t <= 1; t += 0.05) {
      EXPECT_GE(ease(e, t), 0) << easingName(e);
      EXPECT_LE(ease(e, t), 1) << easingName(e);
    }
  }
  // Midpoints by hand: 4 × 0.5³ = 0.5, 0.5² = 0.25 and 1 − 0.5² = 0.75.
  EXPECT_DOUBLE_EQ(ease(Easing::inOutCubic, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(ease(Easing::inQuad, 0.5), 0.25);
  EXPECT_DOUBLE_EQ(ease(Easing::outQuad, 0.5), 0.75);
}

class TransitionTest : public ::testing::Test {
 protected:
  Headless h;
  Transitions& tr = h.platform().transition();
  // Starts at x 0 and y 0, which the tests use as the starting values.
  std::shared_ptr<Rect> r = h.platform().display().newRect(nullptr, 0, 0, 10, 10);
  std::vector<std::string> log;
};

TEST_F(TransitionTest, to_moves_over_its_time_and_ends_exactly_on_the_target) {
  tr.to(r, {.time = 1000, .x = 100, .alpha = 0, .onComplete = [&](const DisplayObjectPtr&) { log.push_back("done"); }});
  h.advance(500);
  EXPECT_NEAR(r->x, 50, 1e-9);
  EXPECT_NEAR(r->alpha, 0.5, 1e-9);
  h.advance(500);
  EXPECT_EQ(r->x, 100);
  EXPECT_EQ(r->alpha, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"done"}));
  h.advance(1000);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(tr.running(), 0u);
}

TEST_F(TransitionTest, delay_holds_the_start_values_until_it_passes) {
  r->x = 10;
  tr.to(r, {.time = 100, .delay = 200, .x = 20});
  h.advance(150);
  r->x = 15;  // moved meanwhile: the transition starts from here
  // Now 250 ms in, about halfway through the 100 ms that follow the delay. Starting from 15 puts x
  // near 17.5; had the start been taken at the call, x would be near 15 and the check would fail.
  h.advance(100);
  EXPECT_GT(r->x, 15);
  h.advance(100);
  EXPECT_EQ(r->x, 20);
}

TEST_F(TransitionTest, from_jumps_to_the_given_values_and_returns) {
  r->xScale = 1;
  // The current scale becomes the target and 0.2 is applied at once, before any frame runs.
  tr.from(r, {.time = 300, .xScale = 0.2, .easing = Easing::outBack});
  EXPECT_DOUBLE_EQ(r->xScale, 0.2);
  bool overshot = false;
  for (int i = 0; i < 18; ++i) {
    h.advanceFrames(1);
    // Looked at in every frame and remembered, because the curve has settled back to 1 by the end.
    overshot = overshot || r->xScale > 1;
  }
  EXPECT_TRUE(overshot);
  EXPECT_EQ(r->xScale, 1);
}

TEST_F(TransitionTest, delta_values_add_to_the_current_ones) {
  r->y = 100;
  // With delta set, -5 is an offset: 100 − 5 = 95.
  tr.to(r, {.time = 100, .y = -5, .delta = true});
  h.advance(100);
  EXPECT_EQ(r->y, 95);
}

TEST_F(TransitionTest, cancel_by_tag_object_handle_and_all) {
  auto other = h.platform().display().newRect(nullptr, 0, 0, 1, 1);
  // The returned callback copies n, since the parameter is gone by the time a cancel calls it.
  auto cancelled = [&](std::string n) { return [this, n](const DisplayObjectPtr&) { log.push_back(n); }; };
  tr.to(r, {.time = 100, .x = 50, .tag = "move", .onCancel = cancelled("tagged")});
  auto handle = tr.to(other, {.time = 100, .y = 50, .onCancel = cancelled("handle")});
  auto fade = tr.to(other, {.time = 100, .alpha = 0, .tag = "fade", .onCancel = cancelled("object")});
  tr.to(r, {.time = 100, .rotation = 90, .onCancel = cancelled("all")});
  tr.cancel("move");
  tr.cancel(handle);
  EXPECT_TRUE(tr.isRunning(fade));
  // Ends what is left on this object, the fade; the handle already took its other transition. The
  // rotation on r survives, so one is running.
  tr.cancel(std::static_pointer_cast<DisplayObject>(other));
  EXPECT_EQ(tr.running(), 1u);
  tr.cancelAll();
  EXPECT_EQ(log, (std::vector<std::string>{"tagged", "handle", "object", "all"}));
  h.advance(200);
  // Cancelling does not jump to the target, and no frame had run, so the starting values remain.
  EXPECT_EQ(r->x, 0);
  EXPECT_EQ(other->alpha, 1);
}

TEST_F(TransitionTest, a_removed_object_ends_its_transition_silently) {
  tr.to(r, {.time = 100, .x = 50, .onComplete = [&](const DisplayObjectPtr&) { log.push_back("done"); }});
  h.advance(50);
  r->removeSelf();
  h.advance(100);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tr.running(), 0u);
}

TEST_F(TransitionTest, chained_transitions_from_on_complete_repeat_a_bobbing_loop) {
  int legs = 0;
  // Both are declared before either is assigned because each one names the other; up is filled in
  // before down is first called.
  std::function<void(const DisplayObjectPtr&)> down, up;
  down = [&](const DisplayObjectPtr& o) {
    ++legs;
    tr.to(o, {.time = 1000, .y = 5, .easing = Easing::inOutCubic, .tag = "bob", .onComplete = up});
  };
  up = [&](const DisplayObjectPtr& o) {
    ++legs;
    tr.to(o, {.time = 1000, .y = 0, .easing = Easing::inOutCubic, .tag = "bob", .onComplete = down});
  };
  down(r);
  h.advance(4000);
  // Four legs of 1000 ms end within 4000 ms only if each leg starts when the one before it was
  // due, with no frame lost between them.
  EXPECT_EQ(legs, 5);  // the first leg and four completions
  tr.cancel("bob");
  h.advance(4000);
  EXPECT_EQ(legs, 5);
}

TEST_F(TransitionTest, pause_and_resume_by_tag_shift_the_remaining_time) {
  tr.to(r, {.time = 100, .x = 100, .tag = "t"});
  h.advance(50);
  tr.pause("t");
  const double at = r->x;
  h.advance(500);
  EXPECT_EQ(r->x, at);
  tr.resume("t");
  // 50 ms were left at the pause, so 60 ms is enough to finish.
  h.advance(60);
  EXPECT_EQ(r->x, 100);
}

}  // namespace
}  // namespace velmora::engine
