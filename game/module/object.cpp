/*
 * Keeps an ordered list of shared callables and compares the pointers inside the handles, so two
 * handles wrapping the same code are two listeners. dispatchEvent() walks a copy of the list but
 * checks the live one before each call.
 */
#include "game/module/object.h"

#include <velmora/engine/fatal.h>

#include <algorithm>

namespace velmora::game {

Listener makeListener(ListenerFunction function) {
  return std::make_shared<const ListenerFunction>(std::move(function));
}

bool EventObject::registered(const ListenerFunction* function) const {
  return std::any_of(listnersTable_.begin(), listnersTable_.end(),
                     [&](const Listener& listener) { return listener.get() == function; });
}

int EventObject::addEventListener(const Listener& listener) {
  // A handle around an empty std::function is refused too, since calling it would throw in the
  // middle of a dispatch.
  if (!listener || !*listener) engine::fatal("ERROR : not found listener!");
  if (registered(listener.get())) return -1;
  listnersTable_.push_back(listener);
  return 1;
}

void EventObject::removeEventListener(const Listener& listener) {
  if (!listener) return;
  std::erase_if(listnersTable_, [&](const Listener& each) { return each.get() == listener.get(); });
}

void EventObject::dispatchEvent(const Event& event) {
  // The snapshot keeps every listener alive for the whole dispatch, even one removed by a listener
  // that ran before it.
  const std::vector<Listener> snapshot = listnersTable_;
  for (const Listener& listener : snapshot) {
    // With A, B and C registered, if A removes B then B is skipped and C still hears the event.
    if (!registered(listener.get())) continue;
    (*listener)(event);
  }
}

}  // namespace velmora::game
