#include "game/plugin/notification.h"

#include "game/module/package.h"
#include "game/module/print.h"

namespace velmora::game {

Notification& notification() { return package::loaded<Notification>(); }

void Notification::init(const Json& settings) {
  settings_ = settings;
  VPRINT("notification.init", settings);
}

}  // namespace velmora::game
