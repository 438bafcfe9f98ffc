// The analytics service (Plugin.analytics.analytics): started with the running platform's key and
// fed named events with parameters. The desktop has no analytics SDK, so this is our own: every
// event is kept in order, appended as one JSON line to the local log "analytics_log.jsonl" in the
// documents folder, and, once a server and a player session are known, posted to velmora-server's
// "analytics/log.php" in batches (every few seconds, or at once when a batch is full), one request
// in flight at a time. Events the server could not take stay queued for the next batch; the queue
// is bounded and drops its oldest events when full.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/http.h>
#include <velmora/engine/timer.h>

#include <cstddef>
#include <filesystem>
#include <deque>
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
  static constexpr int flushDelayMs = 5000;
  static constexpr std::size_t batchSize = 20;
  static constexpr std::size_t queueLimit = 2000;
  static constexpr int requestTimeoutMs = 15000;

  Analytics();
  ~Analytics();
  void logEvent(const std::string& name, const Json& params = Json::object());
  const std::vector<AnalyticsEvent>& events() const { return events_; }
  /// The key the service was started with (empty on platforms without one).
  const std::string& key() const { return key_; }

  /// Sends the queued events now (the timer does it on its own).
  void flush();
  std::size_t queued() const { return queue_.size(); }
  std::size_t posted() const { return posted_; }
  std::size_t dropped() const { return dropped_; }

 private:
  void appendToLog(const AnalyticsEvent& event);
  static void dropTornLine(const std::filesystem::path& path);
  void scheduleFlush();
  void sendNext(std::size_t leftInBatch);

  std::string key_;
  std::vector<AnalyticsEvent> events_;
  std::deque<AnalyticsEvent> queue_;
  engine::TimerHandle flushTimer_;
  engine::HttpHandle inFlight_;
  std::size_t posted_ = 0;
  std::size_t dropped_ = 0;
  bool logOpened_ = false;
};

Analytics& analytics();

}  // namespace velmora::game
