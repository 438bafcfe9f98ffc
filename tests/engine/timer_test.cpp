/*
 * Starts timers on a headless platform, moves its clock by hand with advance or step, and compares
 * what the listeners recorded. The fixture's shared listener appends the count of each event to
 * one vector, so its contents show both how often timers fired and with which running number.
 * Tests about ordering and drift record the event times instead.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  Headless h;
  // Taken from h, so h has to stay declared above it: members are initialised in declaration
  // order.
  Timers& timers = h.platform().timer();
  std::vector<int> counts;
  TimerListener record() {
    return [this](const TimerEvent& e) { counts.push_back(e.count); };
  }
};

TEST_F(TimerTest, nothing_fires_until_the_clock_reaches_the_delay) {
  timers.performWithDelay(1000, record());
  h.advance(999);
  EXPECT_TRUE(counts.empty());
  h.advance(1);
  EXPECT_EQ(counts, (std::vector<int>{1}));
  h.advance(5000);
  EXPECT_EQ(counts.size(), 1u);
}

// Zero and -1 both run without end, so their expected ticks are the whole periods in the advance:
// 8500 ms over a 1000 ms delay gives 8, and the last half period fires nothing.
struct IterationCase {
  int iterations;
  int advanceMs;
  int expectedTicks;
};

class TimerIterations : public TimerTest, public ::testing::WithParamInterface<IterationCase> {};

TEST_P(TimerIterations, fire_as_often_as_asked_with_running_counts) {
  const auto& c = GetParam();
  timers.performWithDelay(1000, record(), c.iterations);
  h.advance(c.advanceMs);
  // Stops the test on a wrong size, because the loop below indexes counts up to expectedTicks.
  ASSERT_EQ(static_cast<int>(counts.size()), c.expectedTicks);
  for (int i = 0; i < c.expectedTicks; ++i) EXPECT_EQ(counts[static_cast<std::size_t>(i)], i + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerIterations,
                         ::testing::Values(IterationCase{1, 10000, 1}, IterationCase{3, 10000, 3},
                                           IterationCase{0, 8000, 8}, IterationCase{-1, 8500, 8}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so -1 is
                           // spelled out.
                           const int n = info.param.iterations;
                           return n > 0 ? "times_" + std::to_string(n) : std::string(n == 0 ? "endless_0" : "endless_minus1");
                         });

TEST_F(TimerTest, a_long_step_fires_every_occurrence_in_time_order) {
  std::vector<std::pair<char, double>> order;
  timers.performWithDelay(300, [&](const TimerEvent& e) { order.emplace_back('a', e.time); }, 0);
  timers.performWithDelay(500, [&](const TimerEvent& e) { order.emplace_back('b', e.time); }, 0);
  // Both timers fall due several times inside this one frame. They must interleave by due time,
  // and each event must carry its own due time (300, 500, 600...) instead of the frame's end at
  // 1000.
  h.platform().step(1000);  // one frame covering a whole second
  EXPECT_EQ(order, (std::vector<std::pair<char, double>>{{'a', 300}, {'b', 500}, {'a', 600}, {'a', 900}, {'b', 1000}}));
}

TEST_F(TimerTest, a_timer_started_by_a_timer_counts_from_its_due_time) {
  std::vector<double> times;
  // Captured by reference because the listener restarts itself by name. Each restart counts from
  // the due time of the tick that made it, which gives exactly 1000, 2000, 3000.
  std::function<void(const TimerEvent&)> again = [&](const TimerEvent& e) {
    times.push_back(e.time);
    if (times.size() < 3) timers.performWithDelay(1000, again);
  };
  timers.performWithDelay(1000, again);
  h.advance(3000);
  EXPECT_EQ(times, (std::vector<double>{1000, 2000, 3000}));
}

TEST_F(TimerTest, cancel_stops_it_even_from_its_own_listener) {
  // Declared before the timer starts so the listener can refer to it; the handle is filled in by
  // the time the first tick comes.
  TimerHandle self;
  self = timers.performWithDelay(100, [&](const TimerEvent& e) {
    counts.push_back(e.count);
    if (e.count == 2) timers.cancel(self);
  }, 0);
  auto other = timers.performWithDelay(100, record());
  EXPECT_TRUE(timers.cancel(other));
  EXPECT_FALSE(timers.cancel(other));
  h.advance(1000);
  // The cancelled timer would have written to the same vector, so this also shows that it did not
  // fire.
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
  EXPECT_FALSE(timers.isActive(self));
}

// A listener may own something whose destructor cancels or starts timers (a walker freed on the
// next tick cancels its own wandering timer); freeing an ended timer must not trip over the list.
TEST_F(TimerTest, an_ended_timer_freed_with_what_it_held_may_cancel_and_start_timers) {
  struct Owned {
    Timers& timers;
    TimerHandle stop;
    std::vector<int>& counts;
    ~Owned() {
      timers.cancel(stop);
      // Captures the vector itself and not the Owned object, which is already gone when this timer
      // fires.
      timers.performWithDelay(100, [&c = counts](const TimerEvent&) { c.push_back(100); });
    }
  };
  auto endless = timers.performWithDelay(50, record(), 0);
  // The one-shot sits before another timer, so freeing it happens while the list is compacted.
  auto owned = std::make_shared<Owned>(timers, endless, counts);
  timers.performWithDelay(10, [owned](const TimerEvent&) {});
  // Leaves the listener holding the last reference, so ~Owned runs when the timer is freed.
  owned.reset();
  timers.performWithDelay(1000, record());
  h.advance(20);  // the one-shot fires and is freed: the endless timer stops, a new one starts
  EXPECT_FALSE(timers.isActive(endless));
  // The timer started by ~Owned fires once in this span. The 1000 ms one is still waiting, hence
  // one active timer.
  h.advance(200);
  EXPECT_EQ(counts, (std::vector<int>{100}));
  EXPECT_EQ(timers.active(), 1u);
}

TEST_F(TimerTest, pause_keeps_the_remaining_time) {
  auto t = timers.performWithDelay(1000, record());
  // Uses 400 of the 1000 ms. The 5000 ms spent paused do not count, so 600 ms remain after
  // resuming: nothing at 599, the tick at 600.
  h.advance(400);
  timers.pause(t);
  h.advance(5000);
  EXPECT_TRUE(counts.empty());
  timers.resume(t);
  h.advance(599);
  EXPECT_TRUE(counts.empty());
  h.advance(1);
  EXPECT_EQ(counts.size(), 1u);
}

}  // namespace
}  // namespace velmora::engine
