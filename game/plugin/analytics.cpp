#include "game/plugin/analytics.h"

#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/settings.h"

#include <velmora/engine/device.h>

namespace velmora::game {

Analytics& analytics() { return package::loaded<Analytics>(); }

Analytics::Analytics() {
  if (!hasPlatform()) return;
  const Settings& keys = settings();
  if (device().isAndroid()) key_ = keys.analytics_key_android;
  if (device().isIos()) key_ = keys.analytics_key_ios;
}

void Analytics::logEvent(const std::string& name, const Json& params) {
  events_.push_back(AnalyticsEvent{name, params.is_object() ? params : Json::object()});
}

}  // namespace velmora::game
