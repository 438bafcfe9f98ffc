// Notifications (Plugin.notification.notification). Start-up hands it the push service's
// application key and sender number; the registration with the push service and the game server
// arrives with the notification screens, so this build keeps the settings it was started with.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <string>

namespace velmora::game {

class Notification : public EventObject {
 public:
  /// Settings: `one_signal_application_key`, `google_product_number`.
  void init(const Json& settings);
  const Json& settings() const { return settings_; }
  bool started() const { return !settings_.is_null(); }

  /// Schedules the reminder `name` to fire `seconds` from now; a second one of the same name
  /// replaces the first.
  void set(const std::string& name, long long seconds);
  /// Cancels the reminder `name`; -1 when none is scheduled.
  int remove(const std::string& name);

 private:
  Json settings_;
};

Notification& notification();

}  // namespace velmora::game
