#include "server/rules/push.h"

#include "server/http/auth.h"

#include <algorithm>
#include <iostream>

namespace velmora::server {
namespace {

constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kMessagesPerPoll = 100;
// With 1000 as the newest id seen, the watcher asks for ids after 936; with 10 it asks from 0.
constexpr std::int64_t kLookBack = 64;

// Invalid UTF-8 is replaced instead of making the dump throw.
std::string dump(const nlohmann::json &j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

Push::Push(Store &store, std::string appKey, Clock clock, PushLimits limits, std::chrono::milliseconds tick)
    : store_(store), appKey_(std::move(appKey)), clock_(std::move(clock)), limits_(limits), tick_(tick) {}

// The watcher leaves its loop only once stopping is set, so stop must come before the join. A
// thread cannot join itself, so a poll's callback must not destroy this object.
Push::~Push() {
  stop();
  if (watcher_.joinable()) watcher_.join();
}

Push::Registration Push::registerDevice(std::string_view appKey, std::optional<std::string_view> pushId,
                                        std::optional<std::string_view> pushToken,
                                        std::optional<std::string_view> platform,
                                        std::optional<std::string_view> language) {
  if (!constantTimeEquals(appKey, appKey_)) throw PushError("unknown app_key");
  const std::int64_t now = clock_();
  // A known device keeps its id and gets an empty token back, as only the token's hash is stored.
  // A pair that fails the check is no error: the device is registered anew.
  if (pushId && pushToken && authenticate(*pushId, *pushToken)) {
    store_.touchPushDevice(*pushId, now);
    return Registration{std::string(*pushId), {}};
  }
  Registration fresh{randomHex(kIdBytes), randomHex(kIdBytes)};
  store_.createPushDevice(fresh.pushId, sha256Hex(fresh.pushToken), appKey_, platform, language, now);
  return fresh;
}

bool Push::authenticate(std::string_view pushId, std::string_view pushToken) {
  std::optional<PushDeviceRecord> device = store_.pushDevice(pushId);
  // The key comparison also turns away devices registered under an earlier application key, which
  // then get a new id from registerDevice.
  return device && device->appKey == appKey_ && tokenMatches(pushToken, device->tokenHash);
}

Push::Tags Push::tags(std::string_view pushId) { return store_.pushTags(pushId); }

Push::Tags Push::deleteTags(std::string_view pushId, const std::vector<std::string> &keys) {
  store_.changePushTags(pushId, keys, {}, limits_.tagsPerDevice);
  return tags(pushId);
}

Push::Tags Push::sendTags(std::string_view pushId, const Tags &tags) {
  // All tags are checked before the store is touched, so one bad tag refuses the whole set. Empty
  // values are allowed, empty names are not.
  for (const auto &[key, value] : tags) {
    if (key.empty() || key.size() > limits_.tagKeyBytes) {
      throw PushError("tag names are 1 to " + std::to_string(limits_.tagKeyBytes) + " bytes");
    }
    if (value.size() > limits_.tagValueBytes) {
      throw PushError("the tag '" + key + "' is " + std::to_string(value.size()) + " bytes, more than " +
                      std::to_string(limits_.tagValueBytes));
    }
  }
  if (!store_.changePushTags(pushId, {}, tags, limits_.tagsPerDevice)) {
    throw PushError("a device keeps at most " + std::to_string(limits_.tagsPerDevice) + " tags");
  }
  return this->tags(pushId);
}

void Push::acknowledge(std::string_view pushId, std::int64_t ack) {
  // Called for its effect on the store; the returned messages are ignored.
  if (ack > 0) store_.pushMessages(pushId, ack, 0);
}

PushNotes Push::pending(std::string_view pushId) {
  PushNotes notes;
  for (PushMessageRecord &m : store_.pushMessages(pushId, 0, kMessagesPerPoll)) {
    PushNote note{m.id, std::move(m.message), nullptr};
    if (m.data) {
      note.data = nlohmann::json::parse(*m.data, nullptr, false);
      // Stored data that does not parse becomes null, so the message itself still goes out.
      if (note.data.is_discarded()) note.data = nullptr;
    }
    notes.push_back(std::move(note));
  }
  return notes;
}

void Push::wait(std::string pushId, std::chrono::milliseconds timeout, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) timeout = std::chrono::milliseconds(0);
  }
  PushNotes now = pending(pushId);
  if (!now.empty() || timeout.count() <= 0) {
    done(std::move(now));
    return;
  }
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    done({});
    return;
  }
  // A message that came in since the look above is found by the watcher's first look at a
  // fresh waiter.
  waiters_.push_back(Waiter{std::move(pushId), std::chrono::steady_clock::now() + timeout, std::move(done)});
  if (!watcher_.joinable()) {
    listener_ = store_.listenForPush([this] {
      std::lock_guard heard(mutex_);
      poke();
    });
    watcher_ = std::thread([this] { watch(); });
  }
  poke();
}

std::int64_t Push::send(const std::string &message, const nlohmann::json &data, const PushTarget &target) {
  if (message.empty()) throw PushError("the message is empty");
  if (message.size() > limits_.messageBytes) {
    throw PushError("the message is " + std::to_string(message.size()) + " bytes, more than the limit of " +
                    std::to_string(limits_.messageBytes));
  }
  std::optional<std::string> dataText;
  if (!data.is_null()) {
    if (!data.is_object()) throw PushError("the additional data must be a JSON object");
    dataText = dump(data);
    if (dataText->size() > limits_.dataBytes) {
      throw PushError("the additional data is " + std::to_string(dataText->size()) +
                      " bytes as JSON, more than the limit of " + std::to_string(limits_.dataBytes));
    }
  }
  std::optional<std::string_view> dataView;
  if (dataText) dataView = *dataText;
  std::optional<std::string_view> device;
  if (target.device) device = *target.device;
  std::int64_t queued = store_.queuePushMessage(appKey_, message, dataView, target.tag, device, clock_());
  std::lock_guard lock(mutex_);
  poke();  // polls held here get it without waiting for the next look
  return queued;
}

void Push::poke() {
  poked_ = true;
  wake_.notify_one();
}

void Push::stop() {
  std::list<Waiter> waiting;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Leaves the list empty, so a second stop answers nobody twice.
    waiting.swap(waiters_);
    wake_.notify_one();
  }
  for (Waiter &w : waiting) w.done({});
}

// While polls wait: every tick (or when this process sends), ask the store which devices have
// messages newer than the last look, and answer the polls of those devices and of polls not yet
// looked at; answer expired polls with nothing.
void Push::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiters_.empty()) {
      wake_.wait(lock, [&] { return stopping_ || !waiters_.empty(); });
      continue;
    }
    auto next = std::chrono::steady_clock::now() + (listener_ ? std::max(tick_, kSignalledTick) : tick_);
    for (const Waiter &w : waiters_) next = std::min(next, w.deadline);
    wake_.wait_until(lock, next, [&] { return poked_ || stopping_; });
    if (stopping_) break;
    poked_ = false;

    std::vector<std::string> devices;
    for (const Waiter &w : waiters_) devices.push_back(w.device);
    std::optional<std::int64_t> seen = seen_;
    lock.unlock();
    std::vector<std::pair<std::string, std::int64_t>> fresh;
    std::vector<std::pair<std::string, PushNotes>> found;
    try {
      if (!seen) seen = store_.pushMessagesAfter(std::nullopt).at(0).second;
      // Ids are drawn before commit, so on PostgreSQL a concurrent send may commit an id below
      // the newest seen: the last few are looked at again (harmless: a waiting poll's device had
      // nothing pending when it started to wait).
      fresh = store_.pushMessagesAfter(std::max<std::int64_t>(0, *seen - kLookBack));
      for (const auto &[device, newest] : fresh) seen = std::max(*seen, newest);
    } catch (const StoreError &e) {
      std::cerr << "velmora-server: push: " << e.what() << '\n';
    }
    lock.lock();
    seen_ = seen;
    std::vector<std::string> look;
    for (Waiter &w : waiters_) {
      bool hasNew = std::any_of(fresh.begin(), fresh.end(), [&](const auto &f) { return f.first == w.device; });
      if ((w.fresh || hasNew) && std::find(look.begin(), look.end(), w.device) == look.end()) look.push_back(w.device);
      w.fresh = false;
    }
    lock.unlock();
    for (const std::string &device : look) {
      try {
        PushNotes notes = pending(device);
        if (!notes.empty()) found.emplace_back(device, std::move(notes));
      } catch (const StoreError &e) {
        std::cerr << "velmora-server: push: " << e.what() << '\n';
      }
    }
    lock.lock();
    std::vector<std::pair<Done, PushNotes>> answers;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      auto hit = std::find_if(found.begin(), found.end(), [&](const auto &f) { return f.first == it->device; });
      if (hit != found.end()) {
        answers.emplace_back(std::move(it->done), hit->second);
      } else if (it->deadline <= now) {
        answers.emplace_back(std::move(it->done), PushNotes{});
      } else {
        ++it;
        continue;
      }
      it = waiters_.erase(it);
    }
    lock.unlock();
    for (auto &[done, notes] : answers) done(std::move(notes));
    lock.lock();
  }
}

}  // namespace velmora::server
