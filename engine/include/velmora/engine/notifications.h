#pragma once
/// \file
/// Local notifications: reminders the system shows at a wall-clock time, also after the app has
/// ended, as a phone does. The engine keeps the schedule (handle → reminder) and fires what comes
/// due while the app runs; the backend's `NotificationCenter` shows it, and when the app ends it
/// hands every reminder still pending to the system so that it fires later. The next start
/// withdraws what an earlier launch handed over. Everything runs on the event thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velmora/engine/json.h"
#include "velmora/engine/listener_list.h"

namespace velmora::engine {

class Storage;
class WallClock;

struct NotificationOptions {
  std::string alert{};           ///< the text shown
  int badge = 0;                 ///< the app's badge number while it is shown; 0: none
  std::string sound{};           ///< empty: the system's default sound
  Json custom = Json::object();  ///< the app's own data, given back when it fires
};

struct NotificationHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const NotificationHandle&, const NotificationHandle&) = default;
};

struct LocalNotification {
  NotificationHandle handle{};
  std::int64_t fireAt = 0;   ///< wall clock, seconds since the epoch
  std::int64_t seconds = 0;  ///< the delay it was scheduled with
  NotificationOptions options{};
};

/// The backend's side: the system's notification service and scheduler.
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  /// The app starts for the install `scope` (a short name for its documents folder): withdraw
  /// what an earlier launch of the same install handed to the system.
  virtual void open(const std::string& scope) = 0;
  /// Show a reminder now: it came due while the app runs.
  virtual void show(const LocalNotification& notification) = 0;
  /// The app ends: hand these to the system so each fires at its time.
  virtual void handOver(const std::vector<LocalNotification>& pending) = 0;
};

/// A center that only says what it would have done, on stderr: for backends without a
/// notification service.
NotificationCenter& loggingNotificationCenter();

class LocalNotifications {
 public:
  LocalNotifications(NotificationCenter& center, const WallClock& clock, const Storage& storage)
      : center_(center), clock_(clock), storage_(storage) {}

  /// The app starts (once; later calls do nothing): reminders an earlier launch of this install
  /// handed to the system are withdrawn.
  void open();
  /// Schedules a reminder `seconds` from now (0 or less: at the next frame).
  NotificationHandle schedule(std::int64_t seconds, NotificationOptions options);
  /// Cancels a scheduled reminder; false when the handle is not (or no longer) scheduled.
  bool cancel(NotificationHandle handle);
  /// The reminders still to fire, soonest first.
  std::vector<LocalNotification> scheduled() const;

  /// Called with each reminder that came due while the app runs, after the center showed it.
  ListenerId addListener(std::function<void(const LocalNotification&)> listener);
  void removeListener(ListenerId id);

  /// Frame step: fires what is due by the wall clock.
  void update();
  /// The app ends: hands what is pending to the center, once. Nothing fires afterwards.
  void close();
  bool closed() const { return closed_; }

 private:
  NotificationCenter& center_;
  const WallClock& clock_;
  const Storage& storage_;
  std::vector<LocalNotification> entries_{};
  ListenerList<LocalNotification> listeners_{};
  std::uint64_t next_ = 1;
  bool opened_ = false;
  bool closed_ = false;
};

}  // namespace velmora::engine
