#pragma once
/// \file
/// The headless backend's notification center: nothing is shown, everything is booked, so tests
/// and the headless runner can see which reminders came due while the app ran and which were
/// handed to the system when it ended.

#include <string>
#include <vector>

#include "velmora/engine/notifications.h"

namespace velmora::engine {

class HeadlessNotificationCenter final : public NotificationCenter {
 public:
  void open(const std::string& scope) override;
  void show(const LocalNotification& notification) override;
  void handOver(const std::vector<LocalNotification>& pending) override;

  /// The install scopes the app was started for.
  const std::vector<std::string>& opened() const { return opened_; }
  /// Reminders that came due while the app ran, in order.
  const std::vector<LocalNotification>& shown() const { return shown_; }
  /// Reminders handed to the system at the end.
  const std::vector<LocalNotification>& handedOver() const { return handedOver_; }

 private:
  std::vector<std::string> opened_{};
  std::vector<LocalNotification> shown_{};
  std::vector<LocalNotification> handedOver_{};
};

}  // namespace velmora::engine
