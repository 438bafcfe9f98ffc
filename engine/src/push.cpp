#include "velmora/engine/push.h"

#include <algorithm>
#include <cstdio>

#include "velmora/engine/device.h"
#include "velmora/engine/digest.h"
#include "velmora/engine/storage.h"

namespace velmora::engine {

namespace {

constexpr int kMaxRetryMs = 60000;

// The stand-in reads the same form bodies as the game's endpoints: one text part per field.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& boundary) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  // The extra dashes after the last boundary end the whole body; a receiver would otherwise wait
  // for another part.
  body += "--" + boundary + "--\r\n";
  return body;
}

// Strings go out bare, without JSON quotes, and other values as their JSON text: 5 becomes "5" and
// true becomes "true".
std::string text(const Json& value) { return value.is_string() ? value.get<std::string>() : encodeJson(value); }

// Read-only lookups that never throw: a field of the wrong type reads as missing.
const Json& member(const Json& object, const char* key) {
  static const Json missing;
  if (!object.is_object()) return missing;
  auto it = object.find(key);
  return it == object.end() ? missing : *it;
}
std::string textMember(const Json& object, const char* key) {
  const Json& value = member(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

struct Registration {
  std::string pushId;
  std::string pushToken;
  std::int64_t ack = 0;
};

// The saved registration, when it has its shape: an object whose push id and token are texts
// (or absent) and whose ack is a whole number (or absent).
std::optional<Registration> registrationOf(const std::optional<std::string>& saved) {
  if (!saved) return std::nullopt;
  std::optional<Json> doc = decodeJson(*saved);
  if (!doc || !doc->is_object()) return std::nullopt;
  const Json& id = member(*doc, "push_id");
  const Json& token = member(*doc, "push_token");
  const Json& ack = member(*doc, "ack");
  if (!(id.is_null() || id.is_string()) || !(token.is_null() || token.is_string())) return std::nullopt;
  if (!(ack.is_null() || (ack.is_number_integer() && ack.get<std::int64_t>() >= 0))) return std::nullopt;
  return Registration{textMember(*doc, "push_id"), textMember(*doc, "push_token"),
                      ack.is_null() ? 0 : ack.get<std::int64_t>()};
}

std::string previousCopy(const char* name) { return std::string(name) + ".prev"; }

}  // namespace

PushService::PushService(Http& http, Storage& storage, Timers& timers, const DeviceProfile& device)
    : http_(http), storage_(storage), timers_(timers), device_(device) {}

PushService::~PushService() { stop(); }

void PushService::setServiceUrl(std::string url) {
  // post() appends bare paths such as "poll", so the slash must be there. An empty URL stays
  // empty, because that is what selects the offline mode.
  if (!url.empty() && url.back() != '/') url += '/';
  url_ = std::move(url);
}

void PushService::book(std::string action, Json detail) { log_.push_back(PushRecord{std::move(action), std::move(detail)}); }

void PushService::start(std::string appKey, std::string senderNumber, PushHandler handler) {
  handler_ = std::move(handler);
  if (started_) return;
  started_ = true;
  stopped_ = false;
  appKey_ = std::move(appKey);
  sender_ = std::move(senderNumber);
  book("start", Json{{"app_key", appKey_}, {"sender", sender_}, {"url", url_}});
  // A damaged registration gives way to its previous good copy; with neither the device
  // registers anew.
  std::optional<Registration> saved = registrationOf(storage_.readText(registrationDocument));
  if (!saved && storage_.exists(registrationDocument)) {
    saved = registrationOf(storage_.readText(previousCopy(registrationDocument)));
    book("error", Json{{"document", registrationDocument}, {"previous_copy", saved.has_value()}});
  }
  if (saved) {
    pushId_ = saved->pushId;
    pushToken_ = saved->pushToken;
    ack_ = saved->ack;
  }
  if (url_.empty()) {
    registered_ = true;
    return;
  }
  registerDevice();
}

void PushService::post(const std::string& path, std::vector<std::pair<std::string, std::string>> fields,
                       std::function<void(std::optional<Json> answer)> done, bool background, int timeoutMs) {
  // A boundary made from the digest of the values does not occur in them by chance.
  std::string values;
  for (const auto& field : fields) values += field.first + '\n' + field.second + '\n';
  const std::string boundary = "velmora-push-" + sha1Hex(values);
  HttpRequest request;
  request.method = "POST";
  request.url = url_ + path;
  request.body = formBody(fields, boundary);
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
  request.timeoutMs = timeoutMs;
  request.background = background;
  HttpHandle handle = http_.request(std::move(request), [this, path, done = std::move(done)](const HttpResponse& r) {
    if (path == "poll") pollRequest_ = {};
    std::optional<Json> answer;
    if (r.status == 200) answer = decodeJson(r.body);
    if (answer && (!answer->is_object() || member(*answer, "result") != "success")) {
      book("error", Json{{"path", path}, {"answer", *answer}});
      answer.reset();
    } else if (!answer) {
      book("error", Json{{"path", path}, {"status", r.status}});
    }
    try {
      done(std::move(answer));
    } catch (const Json::exception& e) {
      // The readers below check every field they take; an answer shape they missed must still
      // not end the app from inside the HTTP delivery.
      book("error", Json{{"path", path}, {"exception", e.what()}});
    }
  });
  if (path == "poll") pollRequest_ = handle;
}

void PushService::saveRegistration() {
  Json doc{{"push_id", pushId_}, {"push_token", pushToken_}, {"ack", ack_}};
  // The registration it replaces stays as the previous good copy (a first one is its own).
  std::optional<std::string> current = storage_.readText(registrationDocument);
  const std::string copy = previousCopy(registrationDocument);
  if (registrationOf(current)) {
    if (storage_.readText(copy) != current) storage_.writeText(copy, *current);
  } else if (!registrationOf(storage_.readText(copy))) {
    storage_.writeText(copy, encodeJson(doc));
  }
  if (storage_.writeText(registrationDocument, encodeJson(doc)) != StorageError::ok) {
    std::fprintf(stderr, "push: cannot write %s\n", registrationDocument);
  }
}

void PushService::retryLater(std::function<void()> work) {
  if (stopped_) return;
  ++failures_;
  // The delay doubles with each failure: 1000 ms, 2000, 4000, up to 32000 at the sixth, and the
  // seventh's 64000 is cut to 60000. Holding the shift at 6 keeps a long run of failures from
  // overflowing the int. A successful registration or poll sets the count back to 0.
  const int ms = std::min(kMaxRetryMs, 1000 << std::min(failures_ - 1, 6));
  retry_ = timers_.performWithDelay(ms, [this, work = std::move(work)](const TimerEvent&) {
    // The timer has fired, so its handle is dropped before work(), which may lead to a new retry
    // that must not be wiped out afterwards.
    retry_ = {};
    if (!stopped_) work();
  });
}

void PushService::registerDevice() {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"app_key", appKey_}, {"sender", sender_}, {"platform", device_.platformName}, {"language", device_.language}};
  if (!pushId_.empty() && !pushToken_.empty()) {
    fields.emplace_back("push_id", pushId_);
    fields.emplace_back("push_token", pushToken_);
  }
  post("register", std::move(fields), [this](std::optional<Json> answer) {
    if (stopped_) return;
    if (!answer || !member(*answer, "push_id").is_string() || textMember(*answer, "push_id").empty()) {
      return retryLater([this] { registerDevice(); });
    }
    failures_ = 0;
    const std::string id = textMember(*answer, "push_id");
    if (id != pushId_) ack_ = 0;  // a new registration starts its own numbering
    pushId_ = id;
    if (member(*answer, "push_token").is_string()) pushToken_ = textMember(*answer, "push_token");
    if (member(*answer, "tags").is_object()) tags_ = member(*answer, "tags");
    saveRegistration();
    registered_ = true;
    book("register", Json{{"push_id", pushId_}});
    auto work = std::move(waiting_);
    waiting_.clear();
    for (auto& w : work) w();
    poll();
  });
}

// Work queued before registration runs in the order it came. stop() drops the queue, and then the
// done callbacks of those tag calls never run.
void PushService::whenRegistered(std::function<void()> work) {
  if (registered_) {
    work();
  } else {
    waiting_.push_back(std::move(work));
  }
}

void PushService::poll() {
  if (stopped_ || url_.empty() || pollRequest_) return;
  post("poll",
       {{"push_id", pushId_}, {"push_token", pushToken_}, {"ack", std::to_string(ack_)},
        {"wait_ms", std::to_string(pollWaitMs)}},
       [this](std::optional<Json> answer) {
         if (stopped_) return;
         if (!answer) return retryLater([this] { poll(); });
         failures_ = 0;
         const Json& messages = member(*answer, "messages");
         if (messages.is_array()) {
           for (const Json& m : messages) {
             if (!member(m, "id").is_number_integer()) continue;
             const std::int64_t id = member(m, "id").get<std::int64_t>();
             if (id <= ack_) continue;  // already handled; the service drops it with this ack
             ack_ = id;
             saveRegistration();
             PushMessage message;
             message.id = id;
             message.message = textMember(m, "message");
             if (member(m, "data").is_object()) message.additionalData = member(m, "data");
             receive(message);
             if (stopped_) return;
           }
         }
         // A busy service answers at once and says when to come back.
         const Json& retry = member(*answer, "retry_ms");
         if (retry.is_number_integer() && retry.get<std::int64_t>() > 0) {
           const int ms = static_cast<int>(std::min<std::int64_t>(retry.get<std::int64_t>(), kMaxRetryMs));
           retry_ = timers_.performWithDelay(ms, [this](const TimerEvent&) {
             retry_ = {};
             poll();
           });
           return;
         }
         poll();
       },
       true, pollWaitMs + 10000);
}

void PushService::getTags(std::function<void(std::optional<Json> tags)> done) {
  book("getTags", Json::object());
  if (url_.empty()) {
    if (done) done(tags_);
    return;
  }
  whenRegistered([this, done = std::move(done)] {
    post("tags", {{"push_id", pushId_}, {"push_token", pushToken_}}, [this, done](std::optional<Json> answer) {
      std::optional<Json> tags;
      if (answer && member(*answer, "tags").is_object()) {
        tags_ = member(*answer, "tags");
        tags = tags_;
      }
      if (done) done(std::move(tags));
    });
  });
}

void PushService::deleteTags(std::vector<std::string> keys, std::function<void(bool ok)> done) {
  book("deleteTags", Json(keys));
  if (url_.empty()) {
    for (const std::string& key : keys) tags_.erase(key);
    if (done) done(true);
    return;
  }
  whenRegistered([this, keys = std::move(keys), done = std::move(done)] {
    post("delete_tags", {{"push_id", pushId_}, {"push_token", pushToken_}, {"keys", encodeJson(Json(keys))}},
         [this, done](std::optional<Json> answer) {
           if (answer && member(*answer, "tags").is_object()) tags_ = member(*answer, "tags");
           if (done) done(answer.has_value());
         });
  });
}

void PushService::sendTags(Json tags, std::function<void(bool ok)> done) {
  if (!tags.is_object()) tags = Json::object();
  Json texts = Json::object();
  for (const auto& [key, value] : tags.items()) texts[key] = text(value);
  book("sendTags", texts);
  if (url_.empty()) {
    for (const auto& [key, value] : texts.items()) tags_[key] = value;
    if (done) done(true);
    return;
  }
  whenRegistered([this, texts = std::move(texts), done = std::move(done)] {
    post("send_tags", {{"push_id", pushId_}, {"push_token", pushToken_}, {"tags", encodeJson(texts)}},
         [this, done](std::optional<Json> answer) {
           if (answer && member(*answer, "tags").is_object()) tags_ = member(*answer, "tags");
           if (done) done(answer.has_value());
         });
  });
}

void PushService::receive(const PushMessage& message) {
  ++received_;
  book("message", Json{{"id", message.id}, {"message", message.message}, {"data", message.additionalData}});
  if (handler_) handler_(message);
}

void PushService::stop() {
  // Raised first, so that a registration or poll answer arriving later returns before it changes
  // anything or plans a retry. Emptied handles make a second call, such as the one from the
  // destructor, cancel nothing.
  stopped_ = true;
  waiting_.clear();
  if (pollRequest_) http_.cancel(pollRequest_);
  pollRequest_ = {};
  if (retry_) timers_.cancel(retry_);
  retry_ = {};
}

}  // namespace velmora::engine
