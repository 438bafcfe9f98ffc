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

#include <fstream>
#include <iterator>

namespace velmora::game {

Analytics& analytics() { return package::loaded<Analytics>(); }

Analytics::Analytics() {
  if (!hasPlatform()) return;
  const Settings& keys = settings();
  if (device().isAndroid()) key_ = keys.analytics_key_android;
  if (device().isIos()) key_ = keys.analytics_key_ios;
}

Analytics::~Analytics() {
  if (!hasPlatform()) return;
  timers().cancel(flushTimer_);
  http().cancel(inFlight_);
}

void Analytics::logEvent(const std::string& name, const Json& params) {
  AnalyticsEvent event{name, params.is_object() ? params : Json::object()};
  events_.push_back(event);
  if (!hasPlatform()) return;
  appendToLog(event);
  if (queue_.size() >= queueLimit) {
    queue_.pop_front();
    ++dropped_;
  }
  queue_.push_back(std::move(event));
  if (queue_.size() >= batchSize) {
    flush();
  } else {
    scheduleFlush();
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

void Analytics::scheduleFlush() {
  if (flushTimer_ || inFlight_) return;
  flushTimer_ = timers().performWithDelay(flushDelayMs, [this](const engine::TimerEvent&) {
    flushTimer_ = {};
    flush();
  });
}

void Analytics::flush() {
  if (inFlight_ || queue_.empty()) return;
  timers().cancel(flushTimer_);
  flushTimer_ = {};
  sendNext(batchSize);
}

void Analytics::sendNext(std::size_t leftInBatch) {
  const Json& uid = field(userInfoData(), "id");
  const Json& token = field(userInfoData(), "token");
  // Nothing leaves the device without a server and a player to file the events under.
  if (mainConfig().urlBase.empty() || uid.is_null() || token.is_null()) return;
  if (queue_.empty()) return;
  if (leftInBatch == 0) {
    scheduleFlush();
    return;
  }
  const AnalyticsEvent& event = queue_.front();
  MultipartFormData form;
  form.addField("uid", uid);
  form.addField("token", token);
  form.addField("name", event.name);
  form.addField("params", json::encode(event.params));
  engine::HttpRequest request{.method = "POST", .url = mainConfig().urlBase + "analytics/log.php",
                              .timeoutMs = requestTimeoutMs};
  request.body = form.getBody();
  request.headers = form.getHeaders();
  inFlight_ = http().request(std::move(request), [this, leftInBatch](const engine::HttpResponse& answer) {
    inFlight_ = {};
    if (answer.status == 200 || answer.status == 400 || answer.status == 413) {
      // Taken, or refused for good (malformed, over the player's daily limit, unauthorized):
      // either way sending it again would not help.
      std::optional<Json> body = json::decode(answer.body);
      if (answer.status == 200 && body && field(*body, "result") == "success") {
        ++posted_;
      } else {
        ++dropped_;
        VPRINT("analytics: event refused", queue_.front().name, answer.status);
      }
      queue_.pop_front();
      sendNext(leftInBatch - 1);
      return;
    }
    // No answer or a server failure: keep the event for the next batch.
    scheduleFlush();
  });
}

}  // namespace velmora::game
