// The game server's storage: players and their items, deal tokens, one-off grants, unlocked stories,
// notification devices and analytics events. One implementation of the game's operations over a pool
// of connections to SQLite or PostgreSQL; every operation that changes items runs in one database
// transaction, and every value that came in reaches SQL only as a bound parameter.
#pragma once

#include "server/store/connection.h"
#include "server/store/group_commit.h"
#include "server/store/postgres_connection.h"
#include "server/store/postgres_pipeline.h"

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

// The player's progress as the game last saved it: its documents as one JSON object text.
struct SnapshotRecord {
  std::int64_t version = 0;
  std::string documents;
};

struct SaveSnapshotResult {
  bool saved = false;
  std::int64_t version = 0;  // the version stored now (the new one when saved)
};

struct RedeemResult {
  enum class Kind { redeemed, unknown, expired, used, own };
  Kind kind = Kind::unknown;
  std::int64_t player = 0;  // redeemed: the player the code moved
  std::optional<SnapshotRecord> snapshot;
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
  /// SQLite's group commit: the WAL size that makes the writer rewind the log, and how often it did.
  void setWalRestartBytes(std::int64_t bytes) {
    if (group_) group_->setWalRestartBytes(bytes);
  }
  std::int64_t walRestarts() const { return group_ ? group_->walRestarts() : 0; }
  /// Ready to serve: the database answers and its schema is the one this server migrates to (not
  /// behind it, as a database restored from an old copy would be).
  bool ready();

  /// Runs `body` in one transaction on a connection of the pool (a write one through the group
  /// commit where there is one): the operator console's reports and roll-ups, whose statements are
  /// its own. `body` must not keep the connection, and throws to roll back.
  void inTransaction(bool write, const std::function<void(Connection &)> &body);

  std::int64_t createPlayer(std::string_view tokenHash, std::int64_t startItems, const DeviceFields &device,
                            std::int64_t now);
  /// The player; `withRewards` also fills `shared` and `reviewed` (one query either way).
  std::optional<PlayerRecord> player(std::int64_t id, bool withRewards = false);
  /// The player as this server last read it with its rewards, without asking the database;
  /// nullopt when it is not in memory. Kept for SQLite only: a PostgreSQL database may be shared
  /// with other servers, whose changes this one would not see.
  std::optional<PlayerRecord> knownPlayer(std::int64_t id);
  bool keepsPlayers() const { return players_ != nullptr; }
  /// PostgreSQL: a pipeline of its own for reads that need no worker (nullptr on SQLite). The
  /// caller keeps it no longer than the store.
  std::unique_ptr<PostgresPipeline> readPipeline(std::size_t connections);
  /// As `player(id, true)` through `pipeline`: `done` gets the player (nullopt: none) on the
  /// pipeline's thread, or `failed` is called instead when the database did not answer.
  static void playerWithRewards(PostgresPipeline &pipeline, std::int64_t id,
                                std::function<void(std::optional<PlayerRecord>)> done, std::function<void()> failed);
  void touchPlayer(std::int64_t id, const DeviceFields &device, std::int64_t now);
  void unlockStory(std::int64_t id, std::int64_t storyId, std::int64_t now);

  /// The player's current unused deal token, storing `freshToken` as it when there is none.
  DealState currentDeal(std::int64_t id, std::string_view freshToken, std::int64_t now);
  /// Uses one item with the player's current token; `freshToken` becomes the next one on success.
  ConsumeResult consume(std::int64_t id, std::string_view dealToken, std::string_view transactionId,
                        std::string_view freshToken, std::int64_t now);
  /// The player's token hash and current deal state in one query, for a session that asks for its
  /// deal: nullopt when there is no such player. `deal.dealToken` is empty when the player has no
  /// unused token (then `currentDeal` makes one).
  struct SessionDeal {
    std::string tokenHash;
    DealState deal;
  };
  std::optional<SessionDeal> sessionDeal(std::int64_t id);
  /// The common use of an item as one statement, where the database can do it (PostgreSQL): the
  /// session's token hash matches, the deal token is the player's current one and an item is left.
  /// Nullopt when any of that is not so, or the database cannot: then nothing changed, and the
  /// caller authenticates and calls `consume`, which tells the refusals and the replays apart.
  std::optional<ConsumeResult> consumeAtOnce(std::int64_t id, std::string_view tokenHash, std::string_view dealToken,
                                             std::string_view transactionId, std::string_view freshToken,
                                             std::int64_t now);
  /// `grantOnce` as one statement for a session whose token hash matches, where the database can
  /// do it (PostgreSQL); nullopt when the session does not match or the database cannot (nothing
  /// changed: the caller authenticates and calls `grantOnce`).
  std::optional<GrantResult> grantAtOnce(std::int64_t id, std::string_view tokenHash, std::string_view key,
                                         std::int64_t amount, std::int64_t now);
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
  /// Calls `wake` (from a thread of its own) whenever a push message is queued by any process on
  /// this database, and when that signal was lost for a while (the listening connection dropped
  /// and is back), until the returned object goes. Nullptr where the database has no such signal
  /// (SQLite): then the caller keeps looking by itself.
  std::unique_ptr<NotificationListener> listenForPush(std::function<void()> wake);

  // --- progress that follows the player
  std::optional<SnapshotRecord> snapshot(std::int64_t id);
  /// Stores `documents` as the version after `replaces` when the stored snapshot is that version
  /// (0: none stored yet); otherwise nothing changes and the stored version is returned.
  SaveSnapshotResult saveSnapshot(std::int64_t id, std::int64_t replaces, std::string_view documents,
                                  std::int64_t now);
  /// Stores a new transfer code for the player; the player's unused codes before it are gone.
  void issueTransferCode(std::int64_t id, std::string_view codeHash, std::int64_t now, std::int64_t expiresAt);
  /// Uses the code for the player `requester` (the device entering it) in one transaction: the
  /// code's player gets `newTokenHash` as session token, and the token it had is retired. A code
  /// already used with the same `claimHash` (a retry whose answer was lost) gives the player
  /// another new token. Of several devices entering one code at once exactly one wins.
  RedeemResult redeemTransferCode(std::string_view codeHash, std::string_view claimHash,
                                  std::string_view newTokenHash, std::int64_t requester, std::int64_t now);
  /// The player whose token a transfer retired, when `tokenHash` is one.
  std::optional<std::int64_t> retiredToken(std::string_view tokenHash);
  /// Wrong transfer code tries under `key` in (since, now]: how many, and when the oldest was.
  std::pair<std::int64_t, std::int64_t> transferTries(std::string_view key, std::int64_t since, std::int64_t now);
  /// Counts a wrong try under each key, dropping tries at or before `since`.
  void countTransferTry(const std::vector<std::string> &keys, std::int64_t now, std::int64_t since);

 private:
  class Lease;
  Lease acquire();
  void release(std::unique_ptr<Connection> c);
  void migrate();
  template <class F>
  auto transaction(bool write, F &&body);

  Dialect dialect_;
  Connect connect_;
  std::string conninfo_;  // PostgreSQL: for connections of their own (listening)
  std::size_t poolSize_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  std::unique_ptr<GroupCommit> group_;
  std::unique_ptr<PlayerCache> players_;  // SQLite only
};

}  // namespace velmora::server
