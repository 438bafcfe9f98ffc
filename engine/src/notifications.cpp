/*
 * Keeps local notifications in memory and shows them when their time comes. entries_ is sorted by
 * fireAt, so update() need only look at the front. At close() whatever is still pending goes to
 * the notification center, and later schedules go there directly.
 */
#include "velmora/engine/notifications.h"

#include <algorithm>
#include <cstdio>

#include "velmora/engine/digest.h"
#include "velmora/engine/storage.h"
#include "velmora/engine/wall_clock.h"

namespace velmora::engine {

namespace {

// Stands in where there is no notification service: it only writes to stderr what will not be
// shown.
class LoggingCenter final : public NotificationCenter {
 public:
  void open(const std::string&) override {}
  void show(const LocalNotification& n) override {
    std::fprintf(stderr, "notifications: no notification service: \"%s\" is not shown\n", n.options.alert.c_str());
  }
  void handOver(const std::vector<LocalNotification>& pending) override {
    for (const LocalNotification& n : pending) {
      std::fprintf(stderr, "notifications: no scheduler: the reminder \"%s\" due in %lld s will not be delivered\n",
                   n.options.alert.c_str(), static_cast<long long>(n.seconds));
    }
  }
};

}  // namespace

NotificationCenter& loggingNotificationCenter() {
  static LoggingCenter center;
  return center;
}

void LocalNotifications::open() {
  if (opened_) return;
  opened_ = true;
  // One install is one documents folder: its reminders are the ones to withdraw.
  center_.open(sha1Hex(storage_.root(BaseDir::documents).string()).substr(0, 12));
}

NotificationHandle LocalNotifications::schedule(std::int64_t seconds, NotificationOptions options) {
  LocalNotification n;
  n.handle = NotificationHandle{next_++};
  n.seconds = seconds;
  // Negative delays count as 0: at time 1000, a delay of -5 gives fireAt 1000, while n.seconds
  // keeps -5.
  n.fireAt = clock_.time() + std::max<std::int64_t>(seconds, 0);
  n.options = std::move(options);
  if (closed_) {
    // Scheduled while the app is ending: straight to the system.
    center_.handOver({n});
    return n.handle;
  }
  const NotificationHandle handle = n.handle;
  entries_.push_back(std::move(n));
  // The stable sort keeps notifications due at the same second in the order they were scheduled.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const LocalNotification& a, const LocalNotification& b) { return a.fireAt < b.fireAt; });
  return handle;
}

// False when the handle is unknown, already shown or handed over.
bool LocalNotifications::cancel(NotificationHandle handle) {
  return std::erase_if(entries_, [handle](const LocalNotification& n) { return n.handle == handle; }) > 0;
}

std::vector<LocalNotification> LocalNotifications::scheduled() const { return entries_; }

ListenerId LocalNotifications::addListener(std::function<void(const LocalNotification&)> listener) {
  return listeners_.add(std::move(listener));
}

void LocalNotifications::removeListener(ListenerId id) { listeners_.remove(id); }

void LocalNotifications::update() {
  if (entries_.empty() || closed_) return;
  const std::int64_t now = clock_.time();
  while (!entries_.empty() && entries_.front().fireAt <= now) {
    // Moved out and erased before anyone is called, so a listener may schedule or cancel without
    // disturbing this loop.
    LocalNotification due = std::move(entries_.front());
    entries_.erase(entries_.begin());
    center_.show(due);
    listeners_.dispatch(due);
  }
}

void LocalNotifications::close() {
  if (closed_) return;
  // Set first, so anything scheduled from here on bypasses entries_, and a second close() hands
  // nothing over twice.
  closed_ = true;
  if (!entries_.empty()) center_.handOver(entries_);
  entries_.clear();
}

}  // namespace velmora::engine
