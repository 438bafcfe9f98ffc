#include "velmora/engine/runtime.h"

#include <algorithm>

#include "velmora/engine/fatal.h"

namespace velmora::engine {
namespace {

// Listeners added while dispatching first hear the next event; removed ones are skipped.
template <class List, class Event>
void dispatchTo(const List& list, const Event& event) {
  std::vector<ListenerId> ids;
  ids.reserve(list.size());
  for (const auto& e : list) ids.push_back(e.id);
  for (ListenerId id : ids) {
    auto it = std::find_if(list.begin(), list.end(), [id](const auto& e) { return e.id == id; });
    if (it == list.end()) continue;
    auto fn = it->fn;
    fn(event);
  }
}

}  // namespace

std::string_view systemEventName(SystemEventType type) {
  switch (type) {
    case SystemEventType::applicationStart: return "applicationStart";
    case SystemEventType::applicationSuspend: return "applicationSuspend";
    case SystemEventType::applicationResume: return "applicationResume";
    case SystemEventType::applicationExit: return "applicationExit";
    case SystemEventType::applicationOpen: return "applicationOpen";
  }
  return "?";
}

ListenerId Runtime::addEnterFrameListener(std::function<void(const EnterFrameEvent&)> listener) {
  if (!listener) fatal("ERROR : not found listener!");
  frame_.push_back({nextId_, std::move(listener)});
  return nextId_++;
}

ListenerId Runtime::addSystemListener(std::function<void(const SystemEvent&)> listener) {
  if (!listener) fatal("ERROR : not found listener!");
  system_.push_back({nextId_, std::move(listener)});
  return nextId_++;
}

void Runtime::removeEventListener(ListenerId id) {
  std::erase_if(frame_, [id](const auto& e) { return e.id == id; });
  std::erase_if(system_, [id](const auto& e) { return e.id == id; });
}

void Runtime::dispatch(const EnterFrameEvent& event) { dispatchTo(frame_, event); }
void Runtime::dispatch(const SystemEvent& event) { dispatchTo(system_, event); }

}  // namespace velmora::engine
