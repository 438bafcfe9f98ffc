// The analytics service (Plugin.analytics.analytics): started with the running platform's key and
// fed named events with parameters. The desktop has no analytics SDK, so this is our own, sending
// the way such libraries do:
// - every event is kept in order (`events()`), appended as one JSON line to the local log
//   "analytics_log.jsonl", and appended to the queue document "analytics_queue.jsonl", so an
//   event survives the process being killed before it was sent;
// - the queue is bounded (`queueLimit` events): past the bound the oldest are dropped;
// - once a server and a player session are known, events go to velmora-server's
//   "analytics/batch.php" in batches of up to `batchSize`: every `flushDelayMs`, at once when a
//   batch is full, on suspend and at exit. A batch is written to "analytics_batch.json" with its id
//   before it is sent and is removed only when the server answered, so a batch sent again (a lost
//   answer, a crash) carries the same id and the server stores it once;
// - with no answer or a server failure the batch is sent again after a back-off that doubles from
//   `firstRetryMs` up to `maxRetryMs`; a batch the server refuses for good is dropped.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/http.h>
#include <velmora/engine/runtime.h>
#include <velmora/engine/timer.h>

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::game {

struct AnalyticsEvent {
  std::string name;
  Json params = Json::object();
};

class Analytics {
 public:
  static constexpr const char* logDocument = "analytics_log.jsonl";
  static constexpr const char* queueDocument = "analytics_queue.jsonl";
  static constexpr const char* batchDocument = "analytics_batch.json";
  static constexpr int flushDelayMs = 30000;
  static constexpr std::size_t batchSize = 50;
  static constexpr std::size_t queueLimit = 2000;
  static constexpr int requestTimeoutMs = 15000;
  static constexpr int firstRetryMs = 2000;
  static constexpr int maxRetryMs = 60000;

  Analytics();
  ~Analytics();
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;
  void logEvent(const std::string& name, const Json& params = Json::object());
  const std::vector<AnalyticsEvent>& events() const { return events_; }
  /// The key the service was started with (empty on platforms without one).
  const std::string& key() const { return key_; }

  /// Sends the waiting events now (the timer, a full batch, suspend and exit do it on their own).
  void flush();
  /// Events waiting to be sent, the batch in flight included.
  std::size_t queued() const;
  /// Events the server took, and events given up (dropped past the bound or refused).
  std::size_t posted() const { return posted_; }
  std::size_t dropped() const { return dropped_; }
  /// Batches sent (a batch sent again counts again).
  std::size_t batchesSent() const { return batchesSent_; }

 private:
  void appendToLog(const AnalyticsEvent& event);
  static void dropTornLine(const std::filesystem::path& path);
  /// Reads the queue and the batch left by the last run (once).
  void load();
  void appendToQueue(const Json& line);
  void saveQueue();
  void scheduleFlush(int delayMs);
  void send();
  void finishBatch();
  void system(const engine::SystemEvent& event);

  std::string key_;
  std::vector<AnalyticsEvent> events_;
  std::deque<Json> queue_;  // lines of the queue document: {id, time, name, params}
  std::size_t queueFileLines_ = 0;
  struct Batch {
    std::string id;
    Json events = Json::array();
  };
  std::optional<Batch> batch_;
  engine::TimerHandle flushTimer_;
  engine::HttpHandle inFlight_;
  engine::ListenerId systemListener_ = 0;
  int retryMs_ = firstRetryMs;
  bool retrying_ = false;
  std::size_t posted_ = 0;
  std::size_t dropped_ = 0;
  std::size_t batchesSent_ = 0;
  bool logOpened_ = false;
  bool loaded_ = false;
};

Analytics& analytics();

}  // namespace velmora::game
