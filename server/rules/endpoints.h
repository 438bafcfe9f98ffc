// What every endpoint does: checks its fields, authenticates the player, applies the game rules
// through the store and builds the JSON answer. Knows nothing of HTTP beyond the status it asks for.
#pragma once

#include "server/http/form.h"
#include "server/rules/game_config.h"
#include "server/rules/push.h"
#include "server/store/store.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::server {

struct Answer {
  int status = 200;
  nlohmann::ordered_json body;
  /// When not empty: the body already written out, exactly as dumping `body` would write it, for the
  /// answers every launch asks for; its result is "success" and `body` is unused.
  std::string text;
  std::optional<std::int64_t> uid;  // the authenticated player, for the access log
  std::string analyticsEvent;       // the name of a stored analytics event, for /metrics
  std::vector<std::string> analyticsEvents{};  // the names of a stored batch's events, for /metrics
};

class Endpoints {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch

  /// `publicBase` is the absolute URL of the base path, such as "http://127.0.0.1:8080/side/velmora/".
  Endpoints(const GameConfig &config, Store &store, std::string publicBase, Clock clock);
  ~Endpoints();

  /// The push service's stand-in the push/ endpoints serve.
  Push &push() { return *push_; }
  /// The server is stopping: polls held open are answered now.
  void stop();
  /// Told of every launch (a registration, or an init that authenticated), from the thread that answered it; must be
  /// cheap and never block. Set before the server runs.
  void onLaunch(std::function<void(std::int64_t player)> listener) { onLaunch_ = std::move(listener); }

  /// True for the paths (relative to the base path) that are endpoints.
  /// The push stand-in's long poll (`pushPollPath`): answers through `done` exactly once — at once
  /// when messages wait or the poll is refused, else when one arrives or the wait ends, from the
  /// push watcher's thread. Never blocks its caller, so the HTTP layer holds no thread for it.
  void pushPoll(const Form &form, std::function<void(Answer)> done);
  static constexpr std::string_view pushPollPath = "push/poll";
  /// How long a connection waits for a poll's answer: the longest wait the poll may ask for, and
  /// some time to spare.
  static std::chrono::milliseconds pushPollAllowance();
  static bool known(std::string_view path);
  /// Throws RequestError for malformed requests and StoreError when the database fails.
  /// `remote`: the peer's address, for the limits that count per address.
  Answer handle(std::string_view path, const Form &form, std::string_view remote = {});
  /// The endpoints that can sometimes be answered from memory (`answerFromMemory`).
  static bool answersFromMemory(std::string_view path) { return path == "user/init.php"; }
  /// The answer `handle` would give, when it needs no database: a launch's init for a player this
  /// server has in memory whose device and last sighting need no write. Nullopt otherwise, also
  /// for every malformed request (`handle` answers those). Never throws, never waits.
  std::optional<Answer> answerFromMemory(std::string_view path, const Form &form);
  /// The same for a player read without a worker (`player`: what the database holds for the
  /// form's uid, nullopt for none). Nullopt when `handle` must answer it.
  std::optional<Answer> answerWithPlayer(std::string_view path, const Form &form, std::optional<PlayerRecord> player);
  /// The player id a form's session names; nullopt when it names none (then `handle` answers it).
  static std::optional<std::int64_t> sessionPlayerId(const Form &form);

  /// `url` as is when it has a scheme, else relative to the public base URL.
  std::string absoluteUrl(std::string_view url) const;

 private:
  using Handler = Answer (Endpoints::*)(const Form &);
  static const std::vector<std::pair<std::string_view, Handler>> &routes();

  PlayerRecord authenticate(const Form &form, bool withRewards = false);
  nlohmann::ordered_json profile(const PlayerRecord &player, std::string_view token);
  // The init answer written straight out; nullopt when the configured profile settings replace one
  // of the player's own keys (then only the JSON document gets the order right).
  std::optional<std::string> initText(const PlayerRecord &player, std::string_view token) const;

  static bool initWrites(const PlayerRecord &player, const DeviceFields &device, std::int64_t now);
  Answer initAnswer(const PlayerRecord &player, std::string_view token);
  Answer registerUser(const Form &form);
  Answer initUser(const Form &form);
  Answer setStory(const Form &form);
  Answer getItem(const Form &form);
  Answer consumeUnmanaged(const Form &form);
  // A grant for the form's session: one statement where the store can, else the long way.
  GrantResult grantForSession(const Form &form, const std::string &key, std::int64_t amount, std::int64_t now,
                              std::int64_t &playerId);
  Answer share(const Form &form);
  Answer review(const Form &form);
  Answer reward(const Form &form);
  Answer restore(const Form &form);
  Answer adsInit(const Form &form);
  Answer notificationInit(const Form &form);
  Answer storeList(const Form &form);
  Answer analyticsLog(const Form &form);
  Answer analyticsBatch(const Form &form);
  // The push service's stand-in (push.h): devices, their tags and the long poll.
  std::optional<std::string> pushDevice(const Form &form);
  Answer pushRegister(const Form &form);
  Answer pushTags(const Form &form);
  Answer pushDeleteTags(const Form &form);
  Answer pushSendTags(const Form &form);
  // Progress that follows the player (transfer_endpoints.cpp): the saved snapshot and the codes.
  // Their refusals carry a 4xx status with the reason.
  static bool refusesWithStatus(std::string_view path);
  Answer saveSnapshot(const Form &form);
  Answer issueTransferCode(const Form &form);
  Answer redeemTransferCode(const Form &form, std::string_view remote);
  /// The init answer for a token that a transfer retired ("moved"), nullopt for any other.
  std::optional<Answer> movedAway(const Form &form);

  const GameConfig &config_;
  Store &store_;
  std::string publicBase_;
  Clock clock_;
  std::optional<std::string> profileSettingsText_;  // ,"key":value... of the configured settings
  std::unique_ptr<Push> push_;
  std::atomic<std::int64_t> heldPolls_{0};
  std::function<void(std::int64_t)> onLaunch_;
};

/// The calendar day yyyymmdd of `epochSeconds` at a UTC offset in minutes.
std::int64_t dayNumber(std::int64_t epochSeconds, std::int64_t utcOffsetMinutes);

}  // namespace velmora::server
