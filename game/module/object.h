// The event object every model, view, controller and plug-in is built on (Module.object.object).
// Listeners are shared callables compared by identity: the same Listener handle registered twice is
// one registration, and removing it needs the handle that was added.
//
// Changes during a dispatch: a dispatch calls the listeners registered when it began, in
// registration order; a listener removed meanwhile is skipped if it has not run yet, and a listener
// added meanwhile first hears the next event. So a controller that removes its listeners on exit
// never hears the rest of the event that made it leave.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::game {

/// An event: its name and the payload fields (`data`, `value`, `params`, `point`, `result`, ...).
struct Event {
  Event() = default;
  explicit Event(std::string eventName, Json payload = Json::object())
      : name(std::move(eventName)), fields(std::move(payload)) {}

  std::string name;
  Json fields = Json::object();
  /// The control behind a tap or touch, when there is one.
  engine::DisplayObjectPtr target;

  const Json& operator[](std::string_view key) const { return field(fields, key); }
  bool is(std::string_view eventName) const { return name == eventName; }
};

using ListenerFunction = std::function<void(const Event&)>;
using Listener = std::shared_ptr<const ListenerFunction>;

/// Wraps a callable into a listener handle; keep the handle to remove it later.
Listener makeListener(ListenerFunction function);

class EventObject {
 public:
  EventObject() = default;
  EventObject(const EventObject&) = delete;
  EventObject& operator=(const EventObject&) = delete;
  virtual ~EventObject() = default;

  /// 1 when appended, -1 when the same handle is already registered; a null handle is fatal
  /// ("ERROR : not found listener!").
  int addEventListener(const Listener& listener);
  /// Removes the handle if it is registered; otherwise nothing.
  void removeEventListener(const Listener& listener);
  /// Calls the listeners synchronously in registration order.
  void dispatchEvent(const Event& event);

  const std::vector<Listener>& listnersTable() const { return listnersTable_; }

 private:
  bool registered(const ListenerFunction* function) const;

  std::vector<Listener> listnersTable_;
};

}  // namespace velmora::game
