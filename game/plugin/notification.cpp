#include "game/plugin/notification.h"

#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/random.h"
#include "game/module/settings.h"

#include <velmora/engine/device.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/wall_clock.h>

#include <cstdio>

namespace velmora::game {

Notification& notification() { return package::loaded<Notification>(); }

std::string pushServiceUrl() {
  const std::string& configured = settings().push_url;
  return configured.empty() ? mainConfig().urlBase + "push/" : configured;
}

namespace {

// The UTC date and time a reminder fires at, as its custom data carries it.
std::string utcText(std::int64_t epochSeconds) {
  engine::LocalDate d = engine::WallClock::utcDate(epochSeconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.min, d.sec);
  return text;
}

}  // namespace

// The listener id stays 0 until init has added the listener, and the platform may already be gone
// when this object is destroyed, so both are checked before the removal.
Notification::~Notification() {
  if (dueListener_ != 0 && hasPlatform()) platform().notifications().removeListener(dueListener_);
}

// The settings are stored first, so started() is already true while the rest runs. A missing or
// empty key or number is fatal, and the number has to be a text: 123 without quotes ends in the
// third message, not the second.
void Notification::init(const Json& settings) {
  settings_ = settings;
  VPRINT("notification.init", settings);
  registerWithServer();

  const Json& key = field(settings, "one_signal_application_key");
  if (!key.is_string() || key.get<std::string>().empty()) {
    engine::fatal("ERROR : one_signal_application_keyが設定されていません");
  }
  const Json& number = field(settings, "google_product_number");
  if (number.is_null() || (number.is_string() && number.get<std::string>().empty())) {
    engine::fatal("ERROR : google_product_numberが設定されていません");
  }
  if (!number.is_string()) engine::fatal("ERROR : google_product_numberは文字列にして設定して下さい");

  engine::Platform& engine = platform();
  // This launch withdraws what the last one left with the system; what it sets from now on
  // replaces them.
  engine.notifications().open();
  dueListener_ = engine.notifications().addListener([](const engine::LocalNotification& due) {
    print::notice("notification: the reminder \"" + due.options.alert + "\" came due while the game runs");
  });
  engine.push().setServiceUrl(pushServiceUrl());
  // The handler looks the object up through notification() for each message instead of capturing
  // this.
  engine.push().start(key.get<std::string>(), number.get<std::string>(),
                      [](const engine::PushMessage& message) { notification().onPush(message); });
  is_initialized = true;
}

namespace {
// What "info.json" must hold to be taken: the answer of a registration, with its id.
bool isRegistration(const Json& stored) { return stored.is_object() && !field(stored, "id").is_null(); }
}  // namespace

void Notification::registerWithServer() {
  // A damaged document gives way to its previous good copy, so the device keeps its id.
  if (std::optional<Json> stored = readDocument(infoDocument, isRegistration)) {
    id = field(*stored, "id");
  } else if (readText(infoDocument)) {
    print::notice("notification: info.json does not decode to an answer with an id; registering anew");
  }
  const engine::DeviceProfile& profile = device();
  Json fields{{"platform", profile.platformName}, {"language", profile.language}, {"app_ver", mainConfig().app_ver}};
  if (!id.is_null()) fields["id"] = id;
  fnetwork().request(mainConfig().urlBase + "notification/init.php", "POST",
                     [this](const NetworkEvent& event) {
                       std::optional<Json> answer = json::decode(event.response);
                       if (answer && answer->is_object()) answered(*answer);
                     },
                     fields);
}

void Notification::answered(const Json& answer) {
  VPRINT("notification/init.php", answer);
  const Json& newId = field(answer, "id");
  if (!newId.is_null()) {
    id = newId;
    const Json& tags = field(answer, "tags");
    if (tags.is_object()) {
      replaceTags(tags);
    } else if (!tags.is_null()) {
      print::notice("notification: the server's tags are not an object; the push tags stay as they are");
    }
    saveDocument(infoDocument, json::encode(answer), isRegistration);
  }
  if (truthy(field(answer, "recovery"))) is_recovery_push = true;
  const Json& texts = field(answer, "alert");
  if (texts.is_object()) {
    alert = Json::object();
    for (const auto& [name, text] : texts.items()) {
      if (text.is_string()) {
        alert[name] = text;
      } else {
        print::notice("notification: the server's text for \"" + name + "\" is not a text; the default is used");
      }
    }
  } else if (!texts.is_null()) {
    print::notice("notification: the server's alert texts are not an object; the defaults are used");
  }
}

// The device's tags become exactly the server's: the current ones are read, all deleted, then
// the server's sent, one step after the other.
void Notification::replaceTags(const Json& tags) {
  engine::PushService& push = platform().push();
  if (!push.started()) return;
  // The callbacks hold their own copy of the tags, because the parameter refers into an answer
  // that may be gone by the time they run.
  push.getTags([tags](std::optional<Json> current) {
    if (!current) {
      print::notice("notification: the push tags could not be read; they are not replaced");
      return;
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : current->items()) keys.push_back(key);
    // The result of the deletion is ignored: the server's tags are sent even when deleting the old
    // ones failed.
    platform().push().deleteTags(keys, [tags](bool) { platform().push().sendTags(tags); });
  });
}

// The text is chosen when the reminder is scheduled, so texts that arrive from the server later do
// not change reminders already set.
void Notification::set(const std::string& name, long long seconds) {
  if (name.empty()) engine::fatal("ERROR : not found name");
  if (!is_recovery_push) {
    VPRINT("notification.set: reminders are off", name);
    return;
  }
  std::string text;
  if (field(alert, name).is_string()) {
    text = field(alert, name).get<std::string>();
  } else {
    // The draw is 1 or 2, and subtracting 1 turns it into index 0 or 1 of the two default texts.
    text = defaultTexts[random::between(1, 2) - 1];
  }
  const std::int64_t fireAt = wallClock().time() + seconds;
  engine::NotificationOptions options;
  options.alert = text;
  options.badge = 1;
  options.custom = Json{{"name", name}, {"time", utcText(fireAt)}};
  // The old reminder has to be cancelled before its handle is overwritten, or it would still fire
  // with nothing left to cancel it by. Listeners therefore see "notifications-remove-finish"
  // before "notifications-set-finish" when a name is set again.
  if (notify_log.contains(name)) remove(name);
  notify_log[name] = platform().notifications().schedule(seconds, std::move(options));
  VPRINT("notification.set", name, seconds, text);
  dispatchEvent(Event("notifications-set-finish", Json{{"value", name}}));
}

// The event goes out after the entry is erased, so a listener already finds the name gone. An
// unknown name returns -1 and sends no event.
int Notification::remove(const std::string& name) {
  if (name.empty()) engine::fatal("ERROR : not found name");
  auto it = notify_log.find(name);
  if (it == notify_log.end()) return -1;
  platform().notifications().cancel(it->second);
  notify_log.erase(it);
  dispatchEvent(Event("notifications-remove-finish", Json{{"value", name}}));
  return 0;
}

void Notification::registerForPushNotifications() {
  print::notice("notification: push permission needs no asking on this platform");
}

// The order of the tests matters: data with both "discount" and "actionSelected" shows the
// discount alert. Data that is neither empty nor known is only noted in the log, without an alert.
void Notification::onPush(const engine::PushMessage& message) {
  const Json& data = message.additionalData;
  VPRINT("notification: push", message.message, data);
  if (data.is_object() && data.contains("discount")) {
    alerts().showAlert(engine::AlertDef{.title = "Discount!", .message = message.message, .buttons = {"OK"}});
  } else if (data.is_object() && data.contains("actionSelected")) {
    alerts().showAlert(engine::AlertDef{
        .title = "Button Pressed!", .message = "ButtonID:" + toText(data["actionSelected"]), .buttons = {"OK"}});
  } else if (data.is_null() || data.empty()) {
    alerts().showAlert(engine::AlertDef{.title = "OneSignal Message", .message = message.message, .buttons = {"OK"}});
  } else {
    print::notice("notification: a push with data the game has no alert for: " + json::encode(data));
  }
}

}  // namespace velmora::game
