/*
 * Pins down how EventObject keeps its listeners and what a dispatch does when the list changes
 * under it. A listener is a shared handle made by makeListener(), and registering or removing goes
 * by that handle. Dispatch runs the handles in registration order; a removal takes effect at once,
 * even for a listener still waiting its turn, while an addition waits for the next event.
 */
#include "game/module/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::game {
namespace {

struct Calls {
  std::vector<std::string> log;
  Listener make(const std::string& tag) {
    // The callable points back at this object, so a Calls must outlive the dispatches that reach
    // its listeners.
    return makeListener([this, tag](const Event& event) { log.push_back(tag + ":" + event.name); });
  }
};

TEST(EventObject, listeners_run_once_each_in_registration_order) {
  EventObject object;
  Calls calls;
  Listener a = calls.make("a");
  Listener b = calls.make("b");
  EXPECT_EQ(object.addEventListener(a), 1);
  EXPECT_EQ(object.addEventListener(b), 1);
  EXPECT_EQ(object.addEventListener(a), -1) << "the same listener twice is one registration";
  object.dispatchEvent(Event{"x-finish"});
  EXPECT_EQ(calls.log, (std::vector<std::string>{"a:x-finish", "b:x-finish"}));
  EXPECT_EQ(object.listnersTable().size(), 2u);
}

TEST(EventObject, listeners_are_told_apart_by_handle_not_by_what_they_do) {
  EventObject object;
  int count = 0;
  auto same = [&count](const Event&) { ++count; };
  // Each makeListener() call yields a new handle, so the same callable registers twice, both calls
  // return 1, and one event raises count to 2.
  EXPECT_EQ(object.addEventListener(makeListener(same)), 1);
  EXPECT_EQ(object.addEventListener(makeListener(same)), 1);
  object.dispatchEvent(Event{"e"});
  EXPECT_EQ(count, 2);
}

TEST(EventObject, remove_takes_the_handle_out_and_ignores_strangers) {
  EventObject object;
  Calls calls;
  Listener a = calls.make("a");
  Listener b = calls.make("b");
  object.addEventListener(a);
  object.addEventListener(b);
  object.removeEventListener(a);
  object.removeEventListener(calls.make("never-added"));
  // Removing null is ignored, unlike adding null, which ends the program.
  object.removeEventListener(nullptr);
  object.dispatchEvent(Event{"e"});
  EXPECT_EQ(calls.log, (std::vector<std::string>{"b:e"}));
}

TEST(EventObject, dispatch_without_listeners_does_nothing) {
  EventObject object;
  object.dispatchEvent(Event{"e", {{"data", 1}}});
  EXPECT_TRUE(object.listnersTable().empty());
}

TEST(EventObject, a_listener_removed_during_dispatch_does_not_hear_the_rest_of_it) {
  EventObject object;
  Calls calls;
  Listener second = calls.make("second");
  Listener first = makeListener([&](const Event& event) {
    calls.log.push_back("first:" + event.name);
    object.removeEventListener(second);
  });
  object.addEventListener(first);
  object.addEventListener(second);
  object.dispatchEvent(Event{"e"});
  EXPECT_EQ(calls.log, (std::vector<std::string>{"first:e"}));
}

TEST(EventObject, a_listener_added_during_dispatch_first_hears_the_next_event) {
  EventObject object;
  Calls calls;
  Listener late = calls.make("late");
  Listener adder = makeListener([&](const Event& event) {
    calls.log.push_back("adder:" + event.name);
    object.addEventListener(late);
  });
  object.addEventListener(adder);
  object.dispatchEvent(Event{"one"});
  object.dispatchEvent(Event{"two"});
  // "late" is registered while "one" runs and so hears just "two"; adder's second attempt to add
  // it is a duplicate and does not make it run twice.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"adder:one", "adder:two", "late:two"}));
}

TEST(EventObject, a_listener_removing_itself_mid_dispatch_stays_alive_until_it_returns) {
  EventObject object;
  std::string seen;
  Listener self;
  self = makeListener([&](const Event& event) {
    object.removeEventListener(self);
    // With the table entry and the test's own handle both gone, the dispatch itself has to hold
    // the listener; without that the next line would read captures of a destroyed callable.
    self.reset();
    seen = event.name;  // the callable must still be alive here
  });
  object.addEventListener(self);
  object.dispatchEvent(Event{"bye"});
  EXPECT_EQ(seen, "bye");
  EXPECT_TRUE(object.listnersTable().empty());
}

TEST(EventObjectDeath, registering_nothing_stops_with_the_games_message) {
  EventObject object;
  EXPECT_DEATH(object.addEventListener(nullptr), "ERROR : not found listener!");
}

}  // namespace
}  // namespace velmora::game
