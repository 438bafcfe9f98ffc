#include "game/plugin/notification.h"

#include "game/module/package.h"
#include "game/module/print.h"

namespace velmora::game {

Notification& notification() { return package::loaded<Notification>(); }

void Notification::init(const Json& settings) {
  settings_ = settings;
  VPRINT("notification.init", settings);
}

// Reminders arrive with the notification service; until then a request is logged, not dropped
// silently.
void Notification::set(const std::string& name, long long seconds) {
  VPRINT("notification: the reminder \"" + name + "\" in " + std::to_string(seconds) + " s is not in this build");
}

int Notification::remove(const std::string& name) {
  VPRINT("notification: removing the reminder \"" + name + "\" is not in this build");
  return -1;
}

}  // namespace velmora::game
