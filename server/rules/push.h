// The push service's stand-in: devices of the app (known by its application key) register, keep
// tags, and get the messages an operator sends to all of them, to those whose tag matches, or to
// one device. Messages wait in the store until the device acknowledges them, so a device that is
// not running gets them at its next poll, and several servers on one database deliver them alike.
//
// Nothing here knows HTTP: `wait` answers a device's poll through a callback, at once when
// messages are waiting, else later from the watcher thread when one arrives (sent by this
// process or by any other on the same database) or when the time is up.
#pragma once

#include "server/store/store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::server {

/// Input the push service refuses; the message says what was expected.
class PushError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PushNote {
  std::int64_t id = 0;
  std::string message;
  nlohmann::json data;  // null when the message carries none
};
using PushNotes = std::vector<PushNote>;

struct PushLimits {
  std::size_t messageBytes = 1024;
  std::size_t dataBytes = 2048;  // the additional data as JSON text
  std::size_t tagKeyBytes = 64;
  std::size_t tagValueBytes = 256;
  std::size_t tagsPerDevice = 100;
};

/// Whom an operator's message goes to: every device of the app, those whose tag `key` has the
/// value, or one device.
struct PushTarget {
  std::optional<std::pair<std::string, std::string>> tag;
  std::optional<std::string> device;
};

class Push {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch
  using Done = std::function<void(PushNotes)>;
  using Tags = std::vector<std::pair<std::string, std::string>>;

  struct Registration {
    std::string pushId;
    std::string pushToken;  // only for a new device; empty when a known one registered again
  };

  /// `tick`: how often the watcher looks for messages sent by other processes while polls wait,
  /// where the store cannot tell when one is sent (SQLite). On PostgreSQL the store's signal
  /// (LISTEN/NOTIFY) wakes the watcher at once and it looks only every `kSignalledTick` besides.
  Push(Store &store, std::string appKey, Clock clock, PushLimits limits = {},
       std::chrono::milliseconds tick = std::chrono::milliseconds(200));
  ~Push();
  Push(const Push &) = delete;
  Push &operator=(const Push &) = delete;

  const std::string &appKey() const { return appKey_; }
  const PushLimits &limits() const { return limits_; }

  /// A device of the app starts: a known id with its token is kept, anything else gets a new
  /// device. A wrong application key throws PushError.
  Registration registerDevice(std::string_view appKey, std::optional<std::string_view> pushId,
                              std::optional<std::string_view> pushToken, std::optional<std::string_view> platform,
                              std::optional<std::string_view> language);
  /// True when the token is the device's.
  bool authenticate(std::string_view pushId, std::string_view pushToken);

  Tags tags(std::string_view pushId);
  Tags deleteTags(std::string_view pushId, const std::vector<std::string> &keys);
  /// Sets these tags, keeping the others; over the limits throws PushError.
  Tags sendTags(std::string_view pushId, const Tags &tags);

  /// The device has handled every message up to `ack`: they are gone for good.
  void acknowledge(std::string_view pushId, std::int64_t ack);
  /// Calls `done` exactly once with the messages waiting for the device: at once (on this thread)
  /// when there are some or `timeout` is 0, otherwise from the watcher thread as soon as one
  /// arrives, or with none when the time is up or the service stops.
  void wait(std::string pushId, std::chrono::milliseconds timeout, Done done);

  /// An operator's message; returns how many devices it was queued for. Throws PushError when
  /// the message is empty or over its limit, or the data is not an object or over its limit.
  std::int64_t send(const std::string &message, const nlohmann::json &data, const PushTarget &target);

  /// Answers every waiting poll with nothing; later waits are answered at once.
  void stop();

 private:
  struct Waiter {
    std::string device;
    std::chrono::steady_clock::time_point deadline;
    Done done;
    bool fresh = true;  // not yet looked at by the watcher
  };
  static constexpr std::chrono::milliseconds kSignalledTick{2000};

  PushNotes pending(std::string_view pushId);
  void watch();
  void poke();  // under mutex_: the watcher looks now

  Store &store_;
  std::string appKey_;
  Clock clock_;
  PushLimits limits_;
  std::chrono::milliseconds tick_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Waiter> waiters_;
  std::optional<std::int64_t> seen_;  // the newest message id the watcher has looked at
  bool stopping_ = false;
  bool poked_ = false;
  std::thread watcher_;
  std::unique_ptr<NotificationListener> listener_;  // last: it goes first, while it may still poke
};

}  // namespace velmora::server
