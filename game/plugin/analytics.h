// The analytics service (Plugin.analytics.analytics): started with the running platform's key and
// fed named events with parameters.
// The desktop has no analytics SDK, so the events are kept in order in a local log that the
// runner and tests read.
#pragma once

#include "game/module/json.h"

#include <string>
#include <vector>

namespace velmora::game {

struct AnalyticsEvent {
  std::string name;
  Json params = Json::object();
};

class Analytics {
 public:
  Analytics();
  void logEvent(const std::string& name, const Json& params = Json::object());
  const std::vector<AnalyticsEvent>& events() const { return events_; }
  /// The key the service was started with (empty on platforms without one).
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  std::vector<AnalyticsEvent> events_;
};

Analytics& analytics();

}  // namespace velmora::game
