// Reminders in the browser build: a reminder that comes due while the page is open is shown through
// the browser's Notification API when the player has allowed it (the page asks on the first tap),
// otherwise it is logged. A page cannot leave anything behind to fire after it is closed, so
// reminders still pending when the page goes are logged as undeliverable, never dropped silently.
#include "desktop_notifications.h"

#include <emscripten.h>

#include <cstdio>

namespace velmora::engine::sdl {

struct DesktopNotificationCenter::Worker {};

DesktopNotificationCenter::DesktopNotificationCenter(DesktopNotificationConfig config) : config_(std::move(config)) {}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

void DesktopNotificationCenter::open(const std::string& scope) { scope_ = scope; }

void DesktopNotificationCenter::show(const LocalNotification& notification) {
  std::string error;
  if (!config_.deliver || !showDesktopNotification(config_.appName, config_.appName, notification.options.alert, error)) {
    note("notifications: the reminder \"" + notification.options.alert + "\" was not shown: " +
         (config_.deliver ? error : std::string("delivery is off")));
  }
}

void DesktopNotificationCenter::handOver(const std::vector<LocalNotification>& pending) {
  for (const LocalNotification& n : pending) {
    note("notifications: the reminder \"" + n.options.alert + "\" in " + std::to_string(n.seconds) +
         " s cannot fire after the page is closed");
  }
}

bool DesktopNotificationCenter::idle(int) { return true; }

std::vector<std::string> DesktopNotificationCenter::log() const { return {}; }

void DesktopNotificationCenter::post(std::function<void()> job) { job(); }

void DesktopNotificationCenter::note(std::string line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string DesktopNotificationCenter::unitPrefix() const { return scope_; }

bool showDesktopNotification(const std::string&, const std::string& title, const std::string& text, std::string& error) {
  const int shown = EM_ASM_INT(
      {
        if (typeof Notification === 'undefined') return 0;
        if (Notification.permission !== 'granted') return -1;
        new Notification(UTF8ToString($0), { body: UTF8ToString($1) });
        return 1;
      },
      title.c_str(), text.c_str());
  if (shown == 1) return true;
  error = shown == 0 ? "this browser has no notifications" : "the player has not allowed notifications";
  return false;
}

int runCommand(const std::vector<std::string>&, int, std::string& output) {
  output = "a page runs no programs";
  return -1;
}

}  // namespace velmora::engine::sdl
