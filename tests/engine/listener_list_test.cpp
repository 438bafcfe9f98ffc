/*
 * Checks that a ListenerList can be changed by its own listeners while it dispatches, and that a
 * stop condition ends a dispatch early.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/engine/listener_list.h"

namespace velmora::engine {
namespace {

TEST(ListenerListTest, changes_during_a_dispatch_take_effect_from_the_next_event) {
  ListenerList<int> list;
  std::vector<std::string> log;
  // Declared ahead of the first listener, which captures it by reference and reads the id assigned
  // later.
  ListenerId second = 0;
  list.add([&](int e) {
    log.push_back("first " + std::to_string(e));
    if (e == 1) {
      list.remove(second);
      list.add([&](int ev) { log.push_back("late " + std::to_string(ev)); });
    }
  });
  second = list.add([&](int e) { log.push_back("second " + std::to_string(e)); });
  list.dispatch(1);
  list.dispatch(2);
  EXPECT_EQ(log, (std::vector<std::string>{"first 1", "first 2", "late 2"}));
}

TEST(ListenerListTest, a_listener_removing_itself_finishes_its_run_and_stop_ends_early) {
  ListenerList<int> list;
  int calls = 0;
  ListenerId self = 0;
  self = list.add([&](int) {
    list.remove(self);
    ++calls;
  });
  list.add([&](int) { ++calls; });
  // The condition is false at the start and true after the first listener has run, so the second
  // is skipped and remains the only entry.
  list.dispatch(0, [&] { return calls == 1; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace velmora::engine
