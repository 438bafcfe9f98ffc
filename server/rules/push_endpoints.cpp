// The push service's stand-in on the wire: the device side of push.h under the base path
// ("push/register", "push/tags", "push/delete_tags", "push/send_tags", "push/poll"). The poll is
// answered synchronously here because today's HTTP layer answers each request on its own worker.
#include "server/rules/endpoints.h"

#include <chrono>
#include <memory>

namespace velmora::server {
namespace {

using nlohmann::ordered_json;

// Byte limit for a device's id and token alike, passed to every form read of them in this file.
constexpr std::size_t kPushIdLimit = 64;
constexpr std::size_t kTagsTextLimit = 16 * 1024;
constexpr std::int64_t kLongestPollMs = 25000;
constexpr std::int64_t kBusyRetryMs = 5000;

// Wraps a body in status 200; the calls below that refuse a device use it too, so a client has to
// read `result` and not the status.
Answer pushAnswer(ordered_json body) { return Answer{200, std::move(body), {}, std::nullopt, {}}; }

Answer unauthorized() { return pushAnswer(ordered_json{{"result", "error"}, {"reason", "unauthorized"}}); }

// Starts from an explicit empty object, so a device without tags gets `{}` and not `null`. Tags
// keep the order of the list, and a key listed twice would keep its first place with its last
// value.
ordered_json tagObject(const Push::Tags &tags) {
  ordered_json out = ordered_json::object();
  for (const auto &[key, value] : tags) out[key] = value;
  return out;
}

ordered_json tagsAnswer(const Push::Tags &tags) {
  return ordered_json{{"result", "success"}, {"tags", tagObject(tags)}};
}

}  // namespace

// Reads the credentials from the form and returns the device's id, or nothing when the token does
// not match. Callers must stop at nothing and answer unauthorized() before touching the device's
// data.
std::optional<std::string> Endpoints::pushDevice(const Form &form) {
  std::string_view id = form.required("push_id", kPushIdLimit);
  std::string_view token = form.required("push_token", kPushIdLimit);
  if (!push_->authenticate(id, token)) return std::nullopt;
  return std::string(id);
}

// Needs no earlier authentication: the application key is checked by registerDevice, whose refusal
// comes back as an error body with status 200.
Answer Endpoints::pushRegister(const Form &form) {
  std::string_view appKey = form.required("app_key", 64);
  form.optional("sender", 64);
  std::optional<std::string_view> platform = form.optional("platform", 64);
  std::optional<std::string_view> language = form.optional("language", 64);
  std::optional<std::string_view> id = form.optional("push_id", kPushIdLimit);
  std::optional<std::string_view> token = form.optional("push_token", kPushIdLimit);
  Push::Registration registration;
  try {
    registration = push_->registerDevice(appKey, id, token, platform, language);
  } catch (const PushError &e) {
    return pushAnswer(ordered_json{{"result", "error"}, {"reason", e.what()}});
  }
  ordered_json body{{"result", "success"}, {"push_id", registration.pushId}};
  // A known device that registered again has an empty token here, so the field is left out and the
  // client must go on using the one it stored.
  if (!registration.pushToken.empty()) body["push_token"] = registration.pushToken;
  body["tags"] = tagObject(push_->tags(registration.pushId));
  return pushAnswer(std::move(body));
}

Answer Endpoints::pushTags(const Form &form) {
  std::optional<std::string> device = pushDevice(form);
  if (!device) return unauthorized();
  return pushAnswer(tagsAnswer(push_->tags(*device)));
}

Answer Endpoints::pushDeleteTags(const Form &form) {
  std::string_view text = form.required("keys", kTagsTextLimit);
  // With exceptions turned off, malformed JSON parses to a discarded value, which is not an array,
  // so bad syntax and a wrong type both end in the same 400.
  nlohmann::json keys = nlohmann::json::parse(text, nullptr, false);
  if (!keys.is_array()) throw RequestError(400, "invalid field: keys (a JSON list of tag names)");
  std::vector<std::string> names;
  for (const nlohmann::json &key : keys) {
    if (!key.is_string()) throw RequestError(400, "invalid field: keys (a JSON list of tag names)");
    names.push_back(key.get<std::string>());
  }
  // Checked after the field is parsed, so a malformed list gets its 400 whatever the credentials
  // are.
  std::optional<std::string> device = pushDevice(form);
  if (!device) return unauthorized();
  return pushAnswer(tagsAnswer(push_->deleteTags(*device, names)));
}

Answer Endpoints::pushSendTags(const Form &form) {
  std::string_view text = form.required("tags", kTagsTextLimit);
  nlohmann::json tags = nlohmann::json::parse(text, nullptr, false);
  if (!tags.is_object()) throw RequestError(400, "invalid field: tags (a JSON object of tag name to text)");
  Push::Tags pairs;
  for (const auto &[key, value] : tags.items()) {
    // Text is stored as it is and other values as their JSON text: `{"level":5,"vip":true}`
    // becomes the pairs level/"5" and vip/"true".
    pairs.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
  }
  std::optional<std::string> device = pushDevice(form);
  if (!device) return unauthorized();
  try {
    return pushAnswer(tagsAnswer(push_->sendTags(*device, pairs)));
  } catch (const PushError &e) {
    // Unlike in registration, a refusal here (tags over the limits) becomes a 400 that carries the
    // reason.
    throw RequestError(400, std::string("invalid field: tags (") + e.what() + ")");
  }
}

// 25000 + 5000 = 30000 ms, five seconds more than the longest hold, and it follows when
// kLongestPollMs changes.
std::chrono::milliseconds Endpoints::pushPollAllowance() { return std::chrono::milliseconds(kLongestPollMs + 5000); }

void Endpoints::pushPoll(const Form &form, std::function<void(Answer)> done) {
  std::int64_t ack = form.optionalInteger("ack", 0, INT64_MAX).value_or(0);
  std::int64_t waitMs = form.optionalInteger("wait_ms", 0, kLongestPollMs).value_or(0);
  std::optional<std::string> device = pushDevice(form);
  if (!device) return done(unauthorized());
  // Must come before the wait, or the messages just acknowledged would be found again and sent
  // back in this same answer.
  push_->acknowledge(*device, ack);
  // A held poll costs a waiter and its open connection, no thread; the cap still bounds them.
  bool held = waitMs > 0 && ++heldPolls_ <= config_.pushHeldPolls;
  // The count went up only if a wait was asked for, and a refused poll gives its place back. With
  // a cap of 100 and 100 held, the next poll makes it 101, is refused and returns it to 100.
  if (!held && waitMs > 0) --heldPolls_;
  const bool busy = waitMs > 0 && !held;
  // The callback may run on this thread before wait returns, or later on the watcher thread. It
  // uses `this`, so the Endpoints must outlive every poll still waiting.
  push_->wait(*device, std::chrono::milliseconds(held ? waitMs : 0),
              [this, held, busy, done = std::move(done)](PushNotes found) {
                // Relies on wait calling back exactly once; a place would otherwise be lost or
                // freed twice.
                if (held) --heldPolls_;
                ordered_json messages = ordered_json::array();
                for (const PushNote &note : found) {
                  ordered_json m{{"id", note.id}, {"message", note.message}};
                  // The two JSON types differ in how they store keys, so the data crosses over as
                  // text. Null data leaves the field out.
                  if (!note.data.is_null()) m["data"] = ordered_json::parse(note.data.dump());
                  messages.push_back(std::move(m));
                }
                ordered_json body{{"result", "success"}, {"messages", std::move(messages)}};
                if (busy) body["retry_ms"] = kBusyRetryMs;  // every held poll is taken: come back later
                done(pushAnswer(std::move(body)));
              });
}

Endpoints::~Endpoints() = default;

// Waiting polls are answered empty through their callbacks, which also brings heldPolls_ back
// down.
void Endpoints::stop() { push_->stop(); }

}  // namespace velmora::server
