/*
 * Passes frame and system events on to listeners kept in two separate lists, with one remove call
 * that serves both.
 */
#include "velmora/engine/runtime.h"

namespace velmora::engine {

std::string_view systemEventName(SystemEventType type) {
  switch (type) {
    case SystemEventType::applicationStart: return "applicationStart";
    case SystemEventType::applicationSuspend: return "applicationSuspend";
    case SystemEventType::applicationResume: return "applicationResume";
    case SystemEventType::applicationExit: return "applicationExit";
    case SystemEventType::applicationOpen: return "applicationOpen";
  }
  // Reached only by a value outside the enumerators, for instance one cast from an integer.
  return "?";
}

ListenerId Runtime::addEnterFrameListener(std::function<void(const EnterFrameEvent&)> listener) {
  return frame_.add(std::move(listener));
}

ListenerId Runtime::addSystemListener(std::function<void(const SystemEvent&)> listener) {
  return system_.add(std::move(listener));
}

void Runtime::removeEventListener(ListenerId id) {
  // The system list is tried only when the frame list doesn't know the id, so one call removes at
  // most one kind of listener.
  if (!frame_.remove(id)) system_.remove(id);
}

void Runtime::dispatch(const EnterFrameEvent& event) { frame_.dispatch(event); }
void Runtime::dispatch(const SystemEvent& event) { system_.dispatch(event); }

}  // namespace velmora::engine
