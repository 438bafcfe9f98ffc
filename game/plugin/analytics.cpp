#include "game/plugin/analytics.h"

#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/multipart_form_data.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/settings.h"

#include <velmora/engine/device.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/storage.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

namespace velmora::game {

namespace {

// 64 random bits as 16 hex digits: batch ids and event ids that no earlier run can have used.
std::string randomId() {
  static std::random_device device;
  const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

bool hasSession() {
  return !mainConfig().urlBase.empty() && !field(userInfoData(), "id").is_null() &&
         !field(userInfoData(), "token").is_null();
}

}  // namespace

Analytics& analytics() { return package::loaded<Analytics>(); }

Analytics::Analytics() {
  if (!hasPlatform()) return;
  const Settings& keys = settings();
  if (device().isAndroid()) key_ = keys.analytics_key_android;
  if (device().isIos()) key_ = keys.analytics_key_ios;
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& event) { system(event); });
}

Analytics::~Analytics() {
  if (!hasPlatform()) return;
  if (systemListener_ != 0) runtime().removeEventListener(systemListener_);
  timers().cancel(flushTimer_);
  http().cancel(inFlight_);
}

std::size_t Analytics::queued() const { return queue_.size() + (batch_ ? batch_->events.size() : 0); }

void Analytics::logEvent(const std::string& name, const Json& params) {
  AnalyticsEvent event{name, params.is_object() ? params : Json::object()};
  events_.push_back(event);
  if (!hasPlatform()) return;
  appendToLog(event);
  load();
  appendToQueue(Json{{"id", randomId()}, {"time", wallClock().time()}, {"name", event.name}, {"params", event.params}});
  if (queue_.size() >= batchSize && !retrying_) {
    flush();
  } else {
    scheduleFlush(flushDelayMs);
  }
}

void Analytics::appendToLog(const AnalyticsEvent& event) {
  std::optional<std::filesystem::path> path = storage().pathFor(logDocument);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  if (!logOpened_) {
    logOpened_ = true;
    dropTornLine(*path);
  }
  // One line per event, appended: a crash can lose at most the line being written, never the log.
  std::ofstream out(*path, std::ios::app | std::ios::binary);
  out << json::encode(Json{{"time", wallClock().time()}, {"name", event.name}, {"params", event.params}}) << '\n';
}

// A crash in the middle of an append leaves a last line without its line feed; it is cut off when
// the log is first opened so the next event starts a line of its own.
void Analytics::dropTornLine(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (text.empty() || text.back() == '\n') return;
  const std::size_t keep = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  std::filesystem::resize_file(path, keep, ec);
  VPRINT("analytics: torn last line of the log dropped", static_cast<std::int64_t>(text.size() - keep));
}

void Analytics::load() {
  if (loaded_) return;
  loaded_ = true;
  std::set<std::string> inBatch;
  if (std::optional<std::string> text = storage().readText(batchDocument)) {
    std::optional<Json> doc = json::decode(*text);
    if (doc && doc->is_object() && field(*doc, "id").is_string() && field(*doc, "events").is_array() &&
        !(*doc)["events"].empty()) {
      batch_ = Batch{(*doc)["id"].get<std::string>(), (*doc)["events"]};
      for (const Json& e : batch_->events) {
        if (field(e, "id").is_string()) inBatch.insert(e["id"].get<std::string>());
      }
    } else {
      print::notice("analytics: the batch document is unreadable and was dropped");
      storage().remove(batchDocument);
    }
  }
  std::optional<std::filesystem::path> path = storage().pathFor(queueDocument);
  if (!path) return;
  dropTornLine(*path);
  std::ifstream in(*path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    ++queueFileLines_;
    std::optional<Json> e = json::decode(line);
    if (!e || !e->is_object() || !field(*e, "name").is_string()) continue;
    // Taken into the batch just before a crash, not yet out of the queue.
    if (field(*e, "id").is_string() && inBatch.contains((*e)["id"].get<std::string>())) continue;
    queue_.push_back(std::move(*e));
  }
  const std::size_t lines = queueFileLines_;
  while (queue_.size() > queueLimit) {
    queue_.pop_front();
    ++dropped_;
  }
  if (queue_.size() != lines) saveQueue();
  if (!queued()) return;
  // What the last run left goes out with the next batch, after the launch's own requests.
  scheduleFlush(flushDelayMs);
}

void Analytics::appendToQueue(const Json& line) {
  queue_.push_back(line);
  if (queue_.size() > queueLimit) {
    queue_.pop_front();
    ++dropped_;
  }
  // The document may run up to a tenth over the bound before it is rewritten without the dropped.
  if (queueFileLines_ + 1 > queueLimit + queueLimit / 10) {
    saveQueue();
    return;
  }
  std::optional<std::filesystem::path> path = storage().pathFor(queueDocument);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  std::ofstream out(*path, std::ios::app | std::ios::binary);
  out << json::encode(line) << '\n';
  ++queueFileLines_;
}

void Analytics::saveQueue() {
  std::string text;
  for (const Json& line : queue_) text += json::encode(line) + '\n';
  if (queue_.empty()) {
    storage().remove(queueDocument);
  } else if (storage().writeText(queueDocument, text) != engine::StorageError::ok) {
    print::notice("analytics: the queue could not be saved");
  }
  queueFileLines_ = queue_.size();
}

void Analytics::scheduleFlush(int delayMs) {
  if (flushTimer_ || inFlight_) return;
  flushTimer_ = timers().performWithDelay(delayMs, [this](const engine::TimerEvent&) {
    flushTimer_ = {};
    flush();
  });
}

void Analytics::flush() {
  if (!hasPlatform()) return;
  load();
  if (inFlight_ || !hasSession()) return;
  if (!batch_ && queue_.empty()) return;
  timers().cancel(flushTimer_);
  flushTimer_ = {};
  if (!batch_) {
    Batch batch{randomId(), Json::array()};
    while (!queue_.empty() && batch.events.size() < batchSize) {
      batch.events.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    // The batch is on disk before it leaves the queue, and before it is sent.
    if (storage().writeText(batchDocument, json::encode(Json{{"id", batch.id}, {"events", batch.events}})) !=
        engine::StorageError::ok) {
      for (auto it = batch.events.rbegin(); it != batch.events.rend(); ++it) queue_.push_front(std::move(*it));
      print::notice("analytics: the batch could not be saved; sent later");
      scheduleFlush(flushDelayMs);
      return;
    }
    batch_ = std::move(batch);
    saveQueue();
  }
  send();
}

void Analytics::send() {
  Json events = Json::array();
  for (const Json& e : batch_->events) {
    events.push_back(Json{{"name", field(e, "name")}, {"params", field(e, "params")}, {"time", field(e, "time")}});
  }
  MultipartFormData form;
  form.addField("uid", field(userInfoData(), "id"));
  form.addField("token", field(userInfoData(), "token"));
  form.addField("batch_id", batch_->id);
  form.addField("events", json::encode(events));
  engine::HttpRequest request{.method = "POST", .url = mainConfig().urlBase + "analytics/batch.php",
                              .timeoutMs = requestTimeoutMs};
  request.body = form.getBody();
  request.headers = form.getHeaders();
  ++batchesSent_;
  inFlight_ = http().request(std::move(request), [this](const engine::HttpResponse& answer) {
    inFlight_ = {};
    if (!batch_) return;
    const std::size_t count = batch_->events.size();
    std::optional<Json> body = json::decode(answer.body);
    if (answer.status == 200 && body && field(*body, "result") == "success") {
      posted_ += count;
      finishBatch();
      return;
    }
    if (answer.status == 200 || answer.status == 400 || answer.status == 413) {
      // Refused for good (malformed, over the player's daily limit, unauthorized): sending it
      // again would not help.
      dropped_ += count;
      VPRINT("analytics: batch refused", static_cast<std::int64_t>(count), answer.status);
      finishBatch();
      return;
    }
    // No answer or a server failure: the same batch again, later and later.
    retrying_ = true;
    const int wait = retryMs_;
    retryMs_ = std::min(retryMs_ * 2, maxRetryMs);
    scheduleFlush(wait);
  });
}

void Analytics::finishBatch() {
  batch_.reset();
  storage().remove(batchDocument);
  retrying_ = false;
  retryMs_ = firstRetryMs;
  if (queue_.size() >= batchSize) {
    flush();
  } else if (!queue_.empty()) {
    scheduleFlush(flushDelayMs);
  }
}

void Analytics::system(const engine::SystemEvent& event) {
  if (event.type == engine::SystemEventType::applicationSuspend ||
      event.type == engine::SystemEventType::applicationExit) {
    flush();
  }
}

}  // namespace velmora::game
