// The game server's storage: players and their items, deal tokens, one-off grants, unlocked stories,
// notification devices and analytics events. One implementation of the game's operations over a pool
// of connections to SQLite or PostgreSQL; every operation that changes items runs in one database
// transaction, and every value that came in reaches SQL only as a bound parameter.
#pragma once

#include "server/store/connection.h"
#include "server/store/group_commit.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::server {

struct DeviceFields {
  std::optional<std::string> appVer, platform, model, platformVer, deviceId;
  bool operator==(const DeviceFields &) const = default;
};

struct PlayerRecord {
  std::int64_t id = 0;
  std::string tokenHash;
  std::int64_t item = 0;
  std::int64_t consumeCount = 0;
  DeviceFields device;
  std::int64_t seenAt = 0;
  bool shared = false;    // has had a share reward
  bool reviewed = false;  // has had the review reward
};

struct DealState {
  std::int64_t item = 0;
  std::int64_t consumeCount = 0;
  std::string dealToken;
};

struct ConsumeResult {
  enum class Kind { success, replay, alreadyUsed, notEnough, unknownToken };
  Kind kind = Kind::unknownToken;
  std::int64_t item = 0;
  std::int64_t consumeCount = 0;
  std::string nextDealToken;  // success and replay only
};

struct GrantResult {
  bool granted = false;
  std::int64_t item = 0;
};

struct RestoreResult {
  enum class Kind { refunded, settled, foreign };
  Kind kind = Kind::settled;
  std::int64_t item = 0;
};

// The push service's stand-in keeps its devices, their tags and the messages waiting for them.
struct PushDeviceRecord {
  std::string id;
  std::string tokenHash;
  std::string appKey;
};

struct PushMessageRecord {
  std::int64_t id = 0;
  std::string message;
  std::optional<std::string> data;  // JSON text
};

class PlayerCache;

/// One event of an analytics batch: its name and its parameters as JSON text (empty: none).
struct LoggedEvent {
  std::string name;
  std::string params;
};

struct BatchResult {
  bool duplicate = false;   ///< the batch id was stored before: nothing stored now
  std::size_t stored = 0;   ///< events stored (fewer than sent when the daily limit was reached)
};

class Store {
 public:
  using Connect = std::function<std::unique_ptr<Connection>()>;

  /// Opens "sqlite:PATH" or "postgresql://..." (also "postgres://..."), creates or migrates the
  /// schema, and keeps up to `poolSize` connections. Throws StoreError.
  static std::unique_ptr<Store> open(const std::string &url, std::size_t poolSize);

  /// `groupCommit`: write transactions go through one writer connection in batches (SQLite).
  Store(Dialect dialect, Connect connect, std::size_t poolSize, bool groupCommit);
  ~Store();

  Dialect dialect() const { return dialect_; }
  bool ping();

  std::int64_t createPlayer(std::string_view tokenHash, std::int64_t startItems, const DeviceFields &device,
                            std::int64_t now);
  /// The player; `withRewards` also fills `shared` and `reviewed` (one query either way).
  std::optional<PlayerRecord> player(std::int64_t id, bool withRewards = false);
  /// The player as this server last read it with its rewards, without asking the database;
  /// nullopt when it is not in memory. Kept for SQLite only: a PostgreSQL database may be shared
  /// with other servers, whose changes this one would not see.
  std::optional<PlayerRecord> knownPlayer(std::int64_t id);
  bool keepsPlayers() const { return players_ != nullptr; }
  void touchPlayer(std::int64_t id, const DeviceFields &device, std::int64_t now);
  void unlockStory(std::int64_t id, std::int64_t storyId, std::int64_t now);

  /// The player's current unused deal token, storing `freshToken` as it when there is none.
  DealState currentDeal(std::int64_t id, std::string_view freshToken, std::int64_t now);
  /// Uses one item with the player's current token; `freshToken` becomes the next one on success.
  ConsumeResult consume(std::int64_t id, std::string_view dealToken, std::string_view transactionId,
                        std::string_view freshToken, std::int64_t now);
  /// Refunds a completed use whose answer the game never got, once.
  RestoreResult restore(std::int64_t id, std::string_view dealToken);
  /// Adds `amount` items once per (player, key).
  GrantResult grantOnce(std::int64_t id, std::string_view key, std::int64_t amount, std::int64_t now);

  /// Keeps a known device id or records `freshId`; returns the id in use.
  std::string registerDevice(std::optional<std::string_view> id, std::string_view freshId,
                             const DeviceFields &device, std::string_view language, std::int64_t now);
  /// Stores an event unless the player already logged `limit` since `since`; false when refused.
  bool logEvent(std::int64_t id, std::string_view name, std::string_view params, std::int64_t since,
                std::int64_t limit, std::int64_t now);

  /// Stores a device's batch of events once per (player, batch id), as many as the daily limit
  /// leaves room for; a batch id seen before stores nothing and reports a duplicate.
  BatchResult logEventBatch(std::int64_t id, std::string_view batchId, const std::vector<LoggedEvent> &events,
                            std::int64_t since, std::int64_t limit, std::int64_t now);

  /// Sum of every grant (start items included), for the books: item + uses always equals it.
  std::int64_t grantedTotal(std::int64_t id);

  // --- the push service's stand-in
  void createPushDevice(std::string_view id, std::string_view tokenHash, std::string_view appKey,
                        std::optional<std::string_view> platform, std::optional<std::string_view> language,
                        std::int64_t now);
  std::optional<PushDeviceRecord> pushDevice(std::string_view id);
  void touchPushDevice(std::string_view id, std::int64_t now);
  /// The device's tags by key.
  std::vector<std::pair<std::string, std::string>> pushTags(std::string_view id);
  /// Deletes and sets tags in one transaction; false (nothing changed) when the device would end
  /// up with more than `limit` tags.
  bool changePushTags(std::string_view id, const std::vector<std::string> &remove,
                      const std::vector<std::pair<std::string, std::string>> &set, std::size_t limit);
  /// Queues a message for every device of the app, for those whose tag matches, or for one device;
  /// returns how many.
  std::int64_t queuePushMessage(std::string_view appKey, std::string_view message, std::optional<std::string_view> data,
                                const std::optional<std::pair<std::string, std::string>> &tag,
                                std::optional<std::string_view> device, std::int64_t now);
  /// Drops the device's messages up to `ack`, then returns those still waiting, oldest first.
  std::vector<PushMessageRecord> pushMessages(std::string_view id, std::int64_t ack, std::size_t limit);
  /// The devices with a message newer than `after`, each with its newest id; `after` nullopt:
  /// only the newest id overall, under the empty device name.
  std::vector<std::pair<std::string, std::int64_t>> pushMessagesAfter(std::optional<std::int64_t> after);

 private:
  class Lease;
  Lease acquire();
  void release(std::unique_ptr<Connection> c);
  void migrate();
  template <class F>
  auto transaction(bool write, F &&body);

  Dialect dialect_;
  Connect connect_;
  std::size_t poolSize_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  std::unique_ptr<GroupCommit> group_;
  std::unique_ptr<PlayerCache> players_;  // SQLite only
};

}  // namespace velmora::server
