// Notifications (Plugin.notification.notification). Start-up hands it the push service's
// application key and sender number. `init` registers the device with the game server
// ("notification/init.php", the answer kept in "info.json"), which decides whether reminders are
// wanted, may supply their texts and the device's push tags; then it starts the push service with
// the handler that shows pushed messages. `set` and `remove` schedule and cancel the local
// reminders the charge screen and the bonus roulette ask for.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/notifications.h>
#include <velmora/engine/push.h>

#include <map>
#include <string>

namespace velmora::game {

class Notification : public EventObject {
 public:
  /// The texts of a reminder the server names no text for; one of them is drawn at random.
  static constexpr const char* defaultTexts[2] = {"蓄力槽已满！", "心全回复了。看看故事吧！"};
  static constexpr const char* infoDocument = "info.json";

  Notification() = default;
  ~Notification() override;

  /// Settings: `one_signal_application_key`, `google_product_number` (a text).
  void init(const Json& settings);
  const Json& settings() const { return settings_; }
  bool started() const { return !settings_.is_null(); }

  /// Schedules the reminder `name` to fire `seconds` from now; a second one of the same name
  /// replaces the first. Only once the server has switched reminders on.
  void set(const std::string& name, long long seconds);
  /// Cancels the reminder `name`; -1 when none is scheduled.
  int remove(const std::string& name);
  /// Asks the system for push permission; the desktop asks nobody.
  void registerForPushNotifications();

  /// The push handler: the message's alert.
  void onPush(const engine::PushMessage& message);

  // The module's state, by the game's names.
  Json id;  ///< the device's notification id from the game server; null when none
  bool is_initialized = false;
  bool is_recovery_push = false;
  std::map<std::string, engine::NotificationHandle> notify_log;
  Json alert = Json::object();

 private:
  void registerWithServer();
  void answered(const Json& answer);
  void replaceTags(const Json& tags);

  Json settings_;
  engine::ListenerId dueListener_ = 0;
};

Notification& notification();

/// The service's address for this run: the setting, or the game server's "push/" path.
std::string pushServiceUrl();

}  // namespace velmora::game
