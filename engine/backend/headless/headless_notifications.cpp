/*
 * Records notifications in memory instead of displaying them: opened scopes, shown notifications
 * and handed-over ones are appended to separate lists in call order.
 */
#include "velmora/engine/headless_notifications.h"

namespace velmora::engine {

void HeadlessNotificationCenter::open(const std::string& scope) { opened_.push_back(scope); }

void HeadlessNotificationCenter::show(const LocalNotification& notification) { shown_.push_back(notification); }

void HeadlessNotificationCenter::handOver(const std::vector<LocalNotification>& pending) {
  handedOver_.insert(handedOver_.end(), pending.begin(), pending.end());
}

}  // namespace velmora::engine
