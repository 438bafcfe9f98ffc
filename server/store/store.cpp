#include "server/store/store.h"

#include "server/store/player_cache.h"

#include "server/http/auth.h"

#include "server/store/postgres_connection.h"
#include "server/store/sqlite_connection.h"

#include <charconv>

namespace velmora::server {

const std::string &Row::text(std::size_t i) const {
  const auto &v = values.at(i);
  if (!v) throw StoreError("unexpected NULL in column " + std::to_string(i));
  return *v;
}

std::int64_t Row::integer(std::size_t i) const {
  const std::string &t = text(i);
  std::int64_t out = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (ec != std::errc() || ptr != t.data() + t.size()) throw StoreError("not an integer: " + t);
  return out;
}

namespace {

// The schema, written once: {ID} is the dialect's auto-numbered primary key.
constexpr std::string_view kSchemaV1 = R"sql(
CREATE TABLE players (
  id {ID},
  token_hash TEXT NOT NULL,
  item BIGINT NOT NULL CHECK (item >= 0),
  consume_count BIGINT NOT NULL DEFAULT 0,
  app_ver TEXT, platform TEXT, model TEXT, platform_ver TEXT, device_id TEXT,
  created_at BIGINT NOT NULL,
  seen_at BIGINT NOT NULL);
CREATE TABLE deal_tokens (
  token TEXT PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  created_at BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  transaction_id TEXT,
  used_at BIGINT,
  my_item_after BIGINT,
  consume_count_after BIGINT,
  next_token TEXT,
  refunded INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX deal_tokens_current ON deal_tokens (player_id) WHERE used = 0;
CREATE TABLE grants (
  player_id BIGINT NOT NULL REFERENCES players(id),
  grant_key TEXT NOT NULL,
  amount BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, grant_key));
CREATE TABLE stories (
  player_id BIGINT NOT NULL REFERENCES players(id),
  story_id BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, story_id));
CREATE TABLE devices (
  id TEXT PRIMARY KEY,
  platform TEXT, language TEXT, app_ver TEXT,
  created_at BIGINT NOT NULL,
  seen_at BIGINT NOT NULL);
CREATE TABLE events (
  id {ID},
  player_id BIGINT NOT NULL REFERENCES players(id),
  name TEXT NOT NULL,
  params TEXT,
  created_at BIGINT NOT NULL);
CREATE INDEX events_player_time ON events (player_id, created_at);
)sql";

// The push service's stand-in: devices of the app, their tags, messages waiting for them.
constexpr std::string_view kSchemaV2Push = R"sql(
CREATE TABLE push_devices (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL,
  app_key TEXT NOT NULL,
  platform TEXT, language TEXT,
  created_at BIGINT NOT NULL,
  seen_at BIGINT NOT NULL);
CREATE TABLE push_tags (
  device_id TEXT NOT NULL REFERENCES push_devices(id),
  tag_key TEXT NOT NULL,
  tag_value TEXT NOT NULL,
  PRIMARY KEY (device_id, tag_key));
CREATE INDEX push_tags_match ON push_tags (tag_key, tag_value);
CREATE TABLE push_messages (
  id {ID},
  device_id TEXT NOT NULL REFERENCES push_devices(id),
  message TEXT NOT NULL,
  data TEXT,
  created_at BIGINT NOT NULL);
CREATE INDEX push_messages_device ON push_messages (device_id, id);
)sql";

// The operator console: its password and sessions, the audit of what operators did, each player's
// launches per day, the daily counts rolled up from the events, each player's progress, the pushes
// sent from the console, and the indexes its reports read by time.
constexpr std::string_view kSchemaConsole = R"sql(
CREATE TABLE console_settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at BIGINT NOT NULL);
CREATE TABLE console_sessions (
  token_hash TEXT PRIMARY KEY,
  csrf TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL);
CREATE TABLE console_audit (
  id {ID},
  created_at BIGINT NOT NULL,
  action TEXT NOT NULL,
  detail TEXT NOT NULL,
  remote TEXT NOT NULL);
CREATE TABLE player_days (
  player_id BIGINT NOT NULL,
  day BIGINT NOT NULL,
  launches BIGINT NOT NULL,
  PRIMARY KEY (player_id, day));
CREATE TABLE daily_counts (
  day BIGINT NOT NULL,
  name TEXT NOT NULL,
  slot TEXT NOT NULL,
  count BIGINT NOT NULL,
  PRIMARY KEY (day, name, slot));
CREATE TABLE player_progress (
  player_id BIGINT PRIMARY KEY,
  cleared BIGINT NOT NULL,
  updated_at BIGINT NOT NULL);
CREATE TABLE rollup_marks (
  name TEXT PRIMARY KEY,
  last_id BIGINT NOT NULL);
CREATE TABLE push_sends (
  id {ID},
  created_at BIGINT NOT NULL,
  message TEXT NOT NULL,
  data TEXT,
  target TEXT NOT NULL,
  queued BIGINT NOT NULL,
  first_id BIGINT NOT NULL,
  last_id BIGINT NOT NULL);
CREATE INDEX players_created ON players (created_at);
CREATE INDEX grants_created ON grants (created_at);
CREATE INDEX deal_tokens_used ON deal_tokens (used_at) WHERE used = 1;
)sql";

// Progress that follows the player: the saved documents, one-time transfer codes, the session
// tokens a transfer retired, and the wrong code tries that the limit counts.
constexpr std::string_view kSchemaV3Transfer = R"sql(
CREATE TABLE snapshots (
  player_id BIGINT PRIMARY KEY REFERENCES players(id),
  version BIGINT NOT NULL,
  documents TEXT NOT NULL,
  updated_at BIGINT NOT NULL);
CREATE TABLE transfer_codes (
  code_hash TEXT PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT,
  claim_hash TEXT);
CREATE INDEX transfer_codes_player ON transfer_codes (player_id);
CREATE TABLE retired_tokens (
  token_hash TEXT PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  retired_at BIGINT NOT NULL);
CREATE TABLE transfer_tries (
  try_key TEXT NOT NULL,
  tried_at BIGINT NOT NULL);
CREATE INDEX transfer_tries_key ON transfer_tries (try_key, tried_at);
)sql";

// Analytics batches taken, by the id the device gave them: a batch sent again is stored once.
constexpr std::string_view kSchemaAnalyticsBatches = R"sql(
CREATE TABLE analytics_batches (
  player_id BIGINT NOT NULL REFERENCES players(id),
  batch_id TEXT NOT NULL,
  events BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, batch_id));
)sql";

// Each migration brings the schema from version i to i + 1.
const std::vector<std::string_view> kMigrations = {kSchemaV1, kSchemaV2Push, kSchemaV3Transfer, kSchemaConsole,
                                                   kSchemaAnalyticsBatches};

std::string schemaFor(Dialect dialect, std::string_view sql) {
  std::string out(sql);
  const std::string id = dialect == Dialect::sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT"
                                                    : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  for (std::size_t p; (p = out.find("{ID}")) != std::string::npos;) out.replace(p, 4, id);
  return out;
}

namespace sql {
constexpr Statement kSchemaVersion{1, "SELECT version FROM schema_version"};
constexpr Statement kSetSchemaVersion{2, "UPDATE schema_version SET version = $1"};
constexpr Statement kPing{3, "SELECT 1"};
constexpr Statement kInsertPlayer{
    10,
    "INSERT INTO players (token_hash, item, consume_count, app_ver, platform, model, platform_ver, "
    "device_id, created_at, seen_at) VALUES ($1, $2, 0, $3, $4, $5, $6, $7, $8, $8) RETURNING id"};
constexpr Statement kPlayer{
    11,
    "SELECT id, token_hash, item, consume_count, app_ver, platform, model, platform_ver, device_id, seen_at "
    "FROM players WHERE id = $1"};
constexpr Statement kTouchPlayer{
    12,
    "UPDATE players SET app_ver = COALESCE($2, app_ver), platform = COALESCE($3, platform), "
    "model = COALESCE($4, model), platform_ver = COALESCE($5, platform_ver), "
    "device_id = COALESCE($6, device_id), seen_at = $7 WHERE id = $1"};
constexpr Statement kItem{13, "SELECT item, consume_count FROM players WHERE id = $1"};
constexpr Statement kPlayerWithRewards{
    14,
    "SELECT id, token_hash, item, consume_count, app_ver, platform, model, platform_ver, device_id, seen_at, "
    "(SELECT COUNT(*) FROM grants WHERE player_id = $1 AND grant_key LIKE 'share:%'), "
    "(SELECT COUNT(*) FROM grants WHERE player_id = $1 AND grant_key = 'review') "
    "FROM players WHERE id = $1"};
constexpr Statement kUnlockStory{
    20, "INSERT INTO stories (player_id, story_id, created_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"};
constexpr Statement kDealState{
    30,
    "SELECT p.item, p.consume_count, t.token FROM players p "
    "LEFT JOIN deal_tokens t ON t.player_id = p.id AND t.used = 0 WHERE p.id = $1"};
constexpr Statement kInsertToken{
    31, "INSERT INTO deal_tokens (token, player_id, created_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"};
constexpr Statement kClaimToken{
    32,
    "UPDATE deal_tokens SET used = 1, transaction_id = $3, used_at = $4 "
    "WHERE token = $1 AND player_id = $2 AND used = 0 RETURNING token"};
constexpr Statement kReleaseToken{
    38, "UPDATE deal_tokens SET used = 0, transaction_id = NULL, used_at = NULL WHERE token = $1"};
constexpr Statement kTakeItem{
    33,
    "UPDATE players SET item = item - 1, consume_count = consume_count + 1 "
    "WHERE id = $1 AND item > 0 RETURNING item, consume_count"};
constexpr Statement kRecordAnswer{
    34,
    "UPDATE deal_tokens SET my_item_after = $2, consume_count_after = $3, next_token = $4 WHERE token = $1"};
constexpr Statement kToken{
    35,
    "SELECT player_id, used, transaction_id, refunded, my_item_after, consume_count_after, next_token "
    "FROM deal_tokens WHERE token = $1"};
constexpr Statement kClaimRefund{
    36,
    "UPDATE deal_tokens SET refunded = 1 "
    "WHERE token = $1 AND player_id = $2 AND used = 1 AND refunded = 0 RETURNING token"};
constexpr Statement kRefundItem{
    37, "UPDATE players SET item = item + 1, consume_count = consume_count - 1 WHERE id = $1 RETURNING item"};
constexpr Statement kInsertGrant{
    40,
    "INSERT INTO grants (player_id, grant_key, amount, created_at) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT DO NOTHING RETURNING grant_key"};
constexpr Statement kAddItem{41, "UPDATE players SET item = item + $2 WHERE id = $1 RETURNING item"};
constexpr Statement kGrantedTotal{42, "SELECT COALESCE(SUM(amount), 0) FROM grants WHERE player_id = $1"};
constexpr Statement kTouchDevice{
    50,
    "UPDATE devices SET platform = COALESCE($2, platform), language = COALESCE($3, language), "
    "app_ver = COALESCE($4, app_ver), seen_at = $5 WHERE id = $1 RETURNING id"};
constexpr Statement kInsertDevice{
    51,
    "INSERT INTO devices (id, platform, language, app_ver, created_at, seen_at) "
    "VALUES ($1, $2, $3, $4, $5, $5)"};
constexpr Statement kEventsSince{
    60, "SELECT COUNT(*) FROM events WHERE player_id = $1 AND created_at >= $2"};
constexpr Statement kInsertEvent{
    61, "INSERT INTO events (player_id, name, params, created_at) VALUES ($1, $2, $3, $4)"};
constexpr Statement kInsertBatch{
    66,
    "INSERT INTO analytics_batches (player_id, batch_id, events, created_at) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT DO NOTHING RETURNING batch_id"};
constexpr Statement kBatchEvents{67, "UPDATE analytics_batches SET events = $3 WHERE player_id = $1 AND batch_id = $2"};
// The push stand-in. Values in a SELECT list are cast: PostgreSQL cannot tell their types.
constexpr Statement kInsertPushDevice{
    70,
    "INSERT INTO push_devices (id, token_hash, app_key, platform, language, created_at, seen_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $6)"};
constexpr Statement kPushDevice{71, "SELECT id, token_hash, app_key FROM push_devices WHERE id = $1"};
constexpr Statement kTouchPushDevice{72, "UPDATE push_devices SET seen_at = $2 WHERE id = $1"};
constexpr Statement kPushTags{73, "SELECT tag_key, tag_value FROM push_tags WHERE device_id = $1 ORDER BY tag_key"};
constexpr Statement kDeletePushTag{74, "DELETE FROM push_tags WHERE device_id = $1 AND tag_key = $2"};
constexpr Statement kSetPushTag{
    75,
    "INSERT INTO push_tags (device_id, tag_key, tag_value) VALUES ($1, $2, $3) "
    "ON CONFLICT (device_id, tag_key) DO UPDATE SET tag_value = excluded.tag_value"};
constexpr Statement kCountPushTags{76, "SELECT COUNT(*) FROM push_tags WHERE device_id = $1"};
constexpr Statement kQueuePushAll{
    77,
    "INSERT INTO push_messages (device_id, message, data, created_at) "
    "SELECT id, CAST($2 AS TEXT), CAST($3 AS TEXT), CAST($4 AS BIGINT) FROM push_devices WHERE app_key = $1 "
    "ORDER BY id RETURNING id"};
constexpr Statement kQueuePushTag{
    78,
    "INSERT INTO push_messages (device_id, message, data, created_at) "
    "SELECT d.id, CAST($2 AS TEXT), CAST($3 AS TEXT), CAST($4 AS BIGINT) FROM push_devices d "
    "JOIN push_tags t ON t.device_id = d.id WHERE d.app_key = $1 AND t.tag_key = $5 AND t.tag_value = $6 "
    "ORDER BY d.id RETURNING id"};
constexpr Statement kQueuePushDevice{
    79,
    "INSERT INTO push_messages (device_id, message, data, created_at) "
    "SELECT id, CAST($2 AS TEXT), CAST($3 AS TEXT), CAST($4 AS BIGINT) FROM push_devices "
    "WHERE app_key = $1 AND id = $5 RETURNING id"};
constexpr Statement kAckPush{80, "DELETE FROM push_messages WHERE device_id = $1 AND id <= $2"};
constexpr Statement kPushMessages{
    81, "SELECT id, message, data FROM push_messages WHERE device_id = $1 ORDER BY id LIMIT $2"};
constexpr Statement kPushMessagesAfter{
    82, "SELECT device_id, MAX(id) FROM push_messages WHERE id > $1 GROUP BY device_id"};
constexpr Statement kNewestPushMessage{83, "SELECT COALESCE(MAX(id), 0) FROM push_messages"};
// Saved progress and transfer codes.
constexpr Statement kSnapshot{90, "SELECT version, documents FROM snapshots WHERE player_id = $1"};
constexpr Statement kInsertSnapshot{
    91,
    "INSERT INTO snapshots (player_id, version, documents, updated_at) VALUES ($1, 1, $2, $3) "
    "ON CONFLICT DO NOTHING RETURNING version"};
constexpr Statement kReplaceSnapshot{
    92,
    "UPDATE snapshots SET version = version + 1, documents = $3, updated_at = $4 "
    "WHERE player_id = $1 AND version = $2 RETURNING version"};
constexpr Statement kSnapshotVersion{93, "SELECT version FROM snapshots WHERE player_id = $1"};
constexpr Statement kDropPlayerCodes{94, "DELETE FROM transfer_codes WHERE player_id = $1 AND used_at IS NULL"};
constexpr Statement kInsertCode{
    95, "INSERT INTO transfer_codes (code_hash, player_id, created_at, expires_at) VALUES ($1, $2, $3, $4)"};
constexpr Statement kCode{
    96, "SELECT player_id, expires_at, used_at, claim_hash FROM transfer_codes WHERE code_hash = $1"};
constexpr Statement kClaimCode{
    97,
    "UPDATE transfer_codes SET used_at = $2, claim_hash = $3 "
    "WHERE code_hash = $1 AND used_at IS NULL AND expires_at > $2 RETURNING player_id"};
constexpr Statement kRetireToken{
    98,
    "INSERT INTO retired_tokens (token_hash, player_id, retired_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"};
constexpr Statement kSetToken{99, "UPDATE players SET token_hash = $2 WHERE id = $1 RETURNING token_hash"};
constexpr Statement kRetiredToken{100, "SELECT player_id FROM retired_tokens WHERE token_hash = $1"};
constexpr Statement kCountTries{101, "SELECT COUNT(*) FROM transfer_tries WHERE try_key = $1 AND tried_at > $2 AND tried_at <= $3"};
constexpr Statement kOldestTry{
    102, "SELECT COALESCE(MIN(tried_at), 0) FROM transfer_tries WHERE try_key = $1 AND tried_at > $2 AND tried_at <= $3"};
constexpr Statement kInsertTry{103, "INSERT INTO transfer_tries (try_key, tried_at) VALUES ($1, $2)"};
constexpr Statement kDropOldTries{104, "DELETE FROM transfer_tries WHERE try_key = $1 AND tried_at <= $2"};
constexpr Statement kPlayerToken{105, "SELECT token_hash FROM players WHERE id = $1"};
// One round trip per request where one statement can do the work (numbered apart from the others).
// PostgreSQL only: the grant and its items in one statement, or the count as it is for a duplicate.
constexpr Statement kGrantAtOnce{
    2905,
    "WITH p AS (SELECT id FROM players WHERE id = $1 AND token_hash = $5), "
    "g AS (INSERT INTO grants (player_id, grant_key, amount, created_at) "
    "SELECT id, CAST($2 AS TEXT), CAST($3 AS BIGINT), CAST($4 AS BIGINT) FROM p ON CONFLICT DO NOTHING "
    "RETURNING player_id), "
    "a AS (UPDATE players SET item = item + CAST($3 AS BIGINT) FROM g WHERE players.id = g.player_id "
    "RETURNING players.item) "
    "SELECT (SELECT COUNT(*) FROM p), (SELECT item FROM a), (SELECT item FROM players WHERE id = $1)"};
constexpr Statement kNotifyPush{2903, "SELECT pg_notify('velmora_push', '')"};
constexpr Statement kSessionDeal{
    2901,
    "SELECT p.token_hash, p.item, p.consume_count, t.token FROM players p "
    "LEFT JOIN deal_tokens t ON t.player_id = p.id AND t.used = 0 WHERE p.id = $1"};
// PostgreSQL only. The player's row is locked first, so the item count it reads is the latest and
// stays so until the end; the token is claimed only with an item left, so a claim never has to be
// undone; claiming a token already used (by a use that committed meanwhile) matches nothing, and
// then nothing at all happens.
constexpr Statement kConsumeAtOnce{
    2902,
    "WITH p AS (SELECT item, consume_count FROM players WHERE id = $2 AND token_hash = $6 FOR UPDATE), "
    "claim AS (UPDATE deal_tokens SET used = 1, transaction_id = $3, used_at = $4, "
    "my_item_after = p.item - 1, consume_count_after = p.consume_count + 1, next_token = $5 "
    "FROM p WHERE token = $1 AND player_id = $2 AND used = 0 AND p.item > 0 "
    "RETURNING my_item_after, consume_count_after), "
    "take AS (UPDATE players SET item = item - 1, consume_count = consume_count + 1 FROM claim "
    "WHERE id = $2 RETURNING players.item, players.consume_count), "
    "fresh AS (INSERT INTO deal_tokens (token, player_id, created_at) "
    "SELECT CAST($5 AS TEXT), CAST($2 AS BIGINT), CAST($4 AS BIGINT) FROM take RETURNING token) "
    "SELECT take.item, take.consume_count FROM take, fresh"};
}  // namespace sql

Param optionalText(const std::optional<std::string> &v) {
  if (!v) return nullptr;
  return std::string_view(*v);
}

}  // namespace

// A connection borrowed from the pool; goes back on destruction unless it broke.
class Store::Lease {
 public:
  Lease(Store &store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
  Lease(Lease &&) = default;
  ~Lease() {
    if (c_) store_.release(std::move(c_));
  }
  Connection &operator*() { return *c_; }
  Connection *operator->() { return c_.get(); }

 private:
  Store &store_;
  std::unique_ptr<Connection> c_;
};

std::unique_ptr<Store> Store::open(const std::string &url, std::size_t poolSize) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw StoreError("sqlite: no file name in " + url);
    // Every SQLite connection to ":memory:" is a database of its own, so it gets a single one.
    if (path == ":memory:") poolSize = 1;
    auto db = std::make_shared<SqliteDatabase>(path);
    return std::make_unique<Store>(Dialect::sqlite, [db] { return db->connect(); }, poolSize, path != ":memory:");
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    auto store = std::make_unique<Store>(Dialect::postgres, [url] { return connectPostgres(url); }, poolSize, false);
    store->conninfo_ = url;
    return store;
  }
  throw StoreError("unknown database URL (want sqlite:PATH or postgresql://...): " + url);
}

Store::Store(Dialect dialect, Connect connect, std::size_t poolSize, bool groupCommit)
    : dialect_(dialect), connect_(std::move(connect)), poolSize_(poolSize == 0 ? 1 : poolSize) {
  migrate();
  if (groupCommit) group_ = std::make_unique<GroupCommit>(connect_(), connect_());
  if (dialect_ == Dialect::sqlite) players_ = std::make_unique<PlayerCache>();
}

Store::~Store() { group_.reset(); }

Store::Lease Store::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || open_ < poolSize_; });
  while (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    // After a restart of the database every idle connection is dead: each is replaced here
    // rather than failing the request that would have used it.
    if (!c->stale()) return Lease(*this, std::move(c));
    --open_;
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, connect_());
  } catch (...) {
    lock.lock();
    --open_;
    available_.notify_one();
    throw;
  }
}

void Store::release(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mutex_);
  if (c->broken()) {
    --open_;
  } else {
    idle_.push_back(std::move(c));
  }
  available_.notify_one();
}

template <class F>
auto Store::transaction(bool write, F &&body) {
  if (write && group_) {
    std::optional<decltype(body(std::declval<Connection &>()))> result;
    group_->run([&](Connection &c) { result = body(c); });
    return std::move(*result);
  }
  Lease c = acquire();
  c->begin(write);
  try {
    auto result = body(*c);
    c->commit();
    return result;
  } catch (...) {
    c->rollback();
    throw;
  }
}

void Store::migrate() {
  transaction(true, [&](Connection &c) {
    if (dialect_ == Dialect::postgres) {
      // Instances starting together on one database migrate one after another.
      c.script("SELECT pg_advisory_xact_lock(7735001)");
    }
    c.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Rows rows = c.run(sql::kSchemaVersion, {});
    std::int64_t version = 0;
    if (rows.empty()) {
      c.script("INSERT INTO schema_version (version) VALUES (0)");
    } else {
      version = rows[0].integer(0);
    }
    if (version > static_cast<std::int64_t>(kMigrations.size())) {
      throw StoreError("database schema version " + std::to_string(version) +
                       " is newer than this server knows (" + std::to_string(kMigrations.size()) + ")");
    }
    for (auto v = static_cast<std::size_t>(version); v < kMigrations.size(); ++v) {
      c.script(schemaFor(dialect_, kMigrations[v]));
    }
    c.run(sql::kSetSchemaVersion, {static_cast<std::int64_t>(kMigrations.size())});
    return 0;
  });
}

void Store::inTransaction(bool write, const std::function<void(Connection &)> &body) {
  transaction(write, [&](Connection &c) {
    body(c);
    return 0;
  });
}

bool Store::ping() {
  try {
    Lease c = acquire();
    return !c->run(sql::kPing, {}).empty();
  } catch (const StoreError &) {
    return false;
  }
}

bool Store::ready() {
  try {
    Lease c = acquire();
    Rows rows = c->run(sql::kSchemaVersion, {});
    return !rows.empty() && rows[0].integer(0) >= static_cast<std::int64_t>(kMigrations.size());
  } catch (const StoreError &) {
    return false;
  }
}

std::unique_ptr<NotificationListener> Store::listenForPush(std::function<void()> wake) {
  if (dialect_ != Dialect::postgres) return nullptr;
  return listenPostgres(conninfo_, "velmora_push", std::move(wake));
}

std::int64_t Store::createPlayer(std::string_view tokenHash, std::int64_t startItems, const DeviceFields &d,
                                 std::int64_t now) {
  return transaction(true, [&](Connection &c) {
    Rows rows = c.run(sql::kInsertPlayer, {tokenHash, startItems, optionalText(d.appVer), optionalText(d.platform),
                                           optionalText(d.model), optionalText(d.platformVer),
                                           optionalText(d.deviceId), now});
    std::int64_t id = rows.at(0).integer(0);
    // The start items are a grant like any other, so the books always balance.
    c.run(sql::kInsertGrant, {id, std::string_view("start"), startItems, now});
    return id;
  });
}

namespace {
// A change to a player's row: the player's copy in memory goes once the change is over, whether
// it was committed or not.
class Changing {
 public:
  Changing(PlayerCache *cache, std::int64_t id) : cache_(cache), id_(id) {}
  ~Changing() {
    if (cache_) cache_->forget(id_);
  }
  Changing(const Changing &) = delete;
  Changing &operator=(const Changing &) = delete;

 private:
  PlayerCache *cache_;
  std::int64_t id_;
};
}  // namespace

std::optional<PlayerRecord> Store::knownPlayer(std::int64_t id) {
  return players_ ? players_->find(id) : std::nullopt;
}

namespace {
PlayerRecord playerRow(Row &r, bool withRewards) {
  PlayerRecord p{r.integer(0), r.text(1), r.integer(2), r.integer(3), {}, r.integer(9)};
  if (withRewards) {
    p.shared = r.integer(10) > 0;
    p.reviewed = r.integer(11) > 0;
  }
  p.device = DeviceFields{std::move(r.values[4]), std::move(r.values[5]), std::move(r.values[6]),
                          std::move(r.values[7]), std::move(r.values[8])};
  return p;
}
}  // namespace

std::unique_ptr<PostgresPipeline> Store::readPipeline(std::size_t connections) {
  if (dialect_ != Dialect::postgres) return nullptr;
  return std::make_unique<PostgresPipeline>(conninfo_, connections);
}

void Store::playerWithRewards(PostgresPipeline &pipeline, std::int64_t id,
                              std::function<void(std::optional<PlayerRecord>)> done, std::function<void()> failed) {
  pipeline.run(sql::kPlayerWithRewards, {std::to_string(id)},
               [done = std::move(done), failed = std::move(failed)](std::optional<Rows> rows) {
                 if (!rows) return failed();
                 std::optional<PlayerRecord> player;
                 try {
                   if (!rows->empty()) player = playerRow(rows->front(), true);
                 } catch (const StoreError &) {
                   return failed();
                 }
                 done(std::move(player));
               });
}

std::optional<PlayerRecord> Store::player(std::int64_t id, bool withRewards) {
  std::uint64_t changesBefore = players_ && withRewards ? players_->changes(id) : 0;
  Lease c = acquire();
  Rows rows = c->run(withRewards ? sql::kPlayerWithRewards : sql::kPlayer, {id});
  if (rows.empty()) return std::nullopt;
  PlayerRecord p = playerRow(rows[0], withRewards);
  if (players_ && withRewards) players_->keep(p, changesBefore);
  return p;
}

void Store::touchPlayer(std::int64_t id, const DeviceFields &d, std::int64_t now) {
  Changing changing(players_.get(), id);
  transaction(true, [&](Connection &c) {
    c.run(sql::kTouchPlayer, {id, optionalText(d.appVer), optionalText(d.platform), optionalText(d.model),
                              optionalText(d.platformVer), optionalText(d.deviceId), now});
    return 0;
  });
}

void Store::unlockStory(std::int64_t id, std::int64_t storyId, std::int64_t now) {
  transaction(true, [&](Connection &c) {
    c.run(sql::kUnlockStory, {id, storyId, now});
    return 0;
  });
}

DealState Store::currentDeal(std::int64_t id, std::string_view freshToken, std::int64_t now) {
  auto read = [&](Connection &c) {
    Rows rows = c.run(sql::kDealState, {id});
    if (rows.empty()) throw StoreError("no player " + std::to_string(id));
    const Row &r = rows[0];
    return DealState{r.integer(0), r.integer(1), r.isNull(2) ? std::string() : r.text(2)};
  };
  {
    Lease c = acquire();
    DealState state = read(*c);
    if (!state.dealToken.empty()) return state;
  }
  // Two requests may race to create the token; the unique index keeps one and both read it back.
  return transaction(true, [&](Connection &c) {
    c.run(sql::kInsertToken, {freshToken, id, now});
    return read(c);
  });
}

std::optional<Store::SessionDeal> Store::sessionDeal(std::int64_t id) {
  Lease c = acquire();
  Rows rows = c->run(sql::kSessionDeal, {id});
  if (rows.empty()) return std::nullopt;
  Row &r = rows[0];
  return SessionDeal{r.text(0), DealState{r.integer(1), r.integer(2), r.isNull(3) ? std::string() : r.text(3)}};
}

std::optional<ConsumeResult> Store::consumeAtOnce(std::int64_t id, std::string_view tokenHash,
                                                  std::string_view dealToken, std::string_view transactionId,
                                                  std::string_view freshToken, std::int64_t now) {
  if (dialect_ != Dialect::postgres) return std::nullopt;
  Lease c = acquire();  // one statement is its own transaction
  Rows rows = c->run(sql::kConsumeAtOnce, {dealToken, id, transactionId, now, freshToken, tokenHash});
  if (rows.empty()) return std::nullopt;
  ConsumeResult result;
  result.kind = ConsumeResult::Kind::success;
  result.item = rows[0].integer(0);
  result.consumeCount = rows[0].integer(1);
  result.nextDealToken = std::string(freshToken);
  return result;
}

ConsumeResult Store::consume(std::int64_t id, std::string_view dealToken, std::string_view transactionId,
                             std::string_view freshToken, std::int64_t now) {
  Changing changing(players_.get(), id);
  return transaction(true, [&](Connection &c) {
    ConsumeResult result;
    // Claiming the token first locks its row, so concurrent uses of one token queue here and all
    // but the first find it used.
    if (!c.run(sql::kClaimToken, {dealToken, id, transactionId, now}).empty()) {
      Rows taken = c.run(sql::kTakeItem, {id});
      if (taken.empty()) {
        c.run(sql::kReleaseToken, {dealToken});  // no item: the token stays current
        result.kind = ConsumeResult::Kind::notEnough;
        result.consumeCount = c.run(sql::kItem, {id}).at(0).integer(1);
        return result;
      }
      result.kind = ConsumeResult::Kind::success;
      result.item = taken[0].integer(0);
      result.consumeCount = taken[0].integer(1);
      result.nextDealToken = std::string(freshToken);
      c.run(sql::kInsertToken, {freshToken, id, now});
      c.run(sql::kRecordAnswer, {dealToken, result.item, result.consumeCount, freshToken});
      return result;
    }
    Rows token = c.run(sql::kToken, {dealToken});
    Rows counts = c.run(sql::kItem, {id});
    if (!counts.empty()) {
      result.item = counts[0].integer(0);
      result.consumeCount = counts[0].integer(1);
    }
    if (token.empty() || token[0].integer(0) != id) {
      result.kind = ConsumeResult::Kind::unknownToken;
    } else if (!token[0].isNull(2) && token[0].text(2) == transactionId && token[0].integer(3) == 0 &&
               !token[0].isNull(4)) {
      result.kind = ConsumeResult::Kind::replay;
      result.item = token[0].integer(4);
      result.consumeCount = token[0].integer(5);
      result.nextDealToken = token[0].text(6);
    } else {
      result.kind = ConsumeResult::Kind::alreadyUsed;
    }
    return result;
  });
}

RestoreResult Store::restore(std::int64_t id, std::string_view dealToken) {
  Changing changing(players_.get(), id);
  return transaction(true, [&](Connection &c) {
    RestoreResult result;
    if (!c.run(sql::kClaimRefund, {dealToken, id}).empty()) {
      result.kind = RestoreResult::Kind::refunded;
      result.item = c.run(sql::kRefundItem, {id}).at(0).integer(0);
      return result;
    }
    Rows token = c.run(sql::kToken, {dealToken});
    if (!token.empty() && token[0].integer(0) != id) result.kind = RestoreResult::Kind::foreign;
    Rows counts = c.run(sql::kItem, {id});
    if (!counts.empty()) result.item = counts[0].integer(0);
    return result;
  });
}

GrantResult Store::grantOnce(std::int64_t id, std::string_view key, std::int64_t amount, std::int64_t now) {
  Changing changing(players_.get(), id);
  return transaction(true, [&](Connection &c) {
    GrantResult result;
    if (!c.run(sql::kInsertGrant, {id, key, amount, now}).empty()) {
      result.granted = true;
      result.item = c.run(sql::kAddItem, {id, amount}).at(0).integer(0);
    } else {
      result.item = c.run(sql::kItem, {id}).at(0).integer(0);
    }
    return result;
  });
}

std::optional<GrantResult> Store::grantAtOnce(std::int64_t id, std::string_view tokenHash, std::string_view key,
                                              std::int64_t amount, std::int64_t now) {
  if (dialect_ != Dialect::postgres) return std::nullopt;
  Lease c = acquire();  // one statement is its own transaction
  Rows rows = c->run(sql::kGrantAtOnce, {id, key, amount, now, tokenHash});
  if (rows.empty() || rows[0].integer(0) == 0) return std::nullopt;
  GrantResult result;
  result.granted = !rows[0].isNull(1);
  result.item = result.granted ? rows[0].integer(1) : rows[0].integer(2);
  return result;
}

std::int64_t Store::grantedTotal(std::int64_t id) {
  Lease c = acquire();
  return c->run(sql::kGrantedTotal, {id}).at(0).integer(0);
}

std::string Store::registerDevice(std::optional<std::string_view> id, std::string_view freshId,
                                  const DeviceFields &d, std::string_view language, std::int64_t now) {
  return transaction(true, [&](Connection &c) {
    if (id && !c.run(sql::kTouchDevice, {*id, optionalText(d.platform), language, optionalText(d.appVer), now})
                   .empty()) {
      return std::string(*id);
    }
    c.run(sql::kInsertDevice, {freshId, optionalText(d.platform), language, optionalText(d.appVer), now});
    return std::string(freshId);
  });
}

bool Store::logEvent(std::int64_t id, std::string_view name, std::string_view params, std::int64_t since,
                     std::int64_t limit, std::int64_t now) {
  return transaction(true, [&](Connection &c) {
    if (c.run(sql::kEventsSince, {id, since}).at(0).integer(0) >= limit) return false;
    c.run(sql::kInsertEvent, {id, name, params.empty() ? Param(nullptr) : Param(params), now});
    return true;
  });
}

BatchResult Store::logEventBatch(std::int64_t id, std::string_view batchId, const std::vector<LoggedEvent> &events,
                                 std::int64_t since, std::int64_t limit, std::int64_t now) {
  return transaction(true, [&](Connection &c) {
    BatchResult result;
    if (c.run(sql::kInsertBatch, {id, batchId, std::int64_t{0}, now}).empty()) {
      result.duplicate = true;
      return result;
    }
    // The daily limit counts events, not requests: what does not fit today is left out.
    const std::int64_t logged = c.run(sql::kEventsSince, {id, since}).at(0).integer(0);
    const std::int64_t room = std::max<std::int64_t>(0, limit - logged);
    for (const LoggedEvent &e : events) {
      if (static_cast<std::int64_t>(result.stored) >= room) break;
      c.run(sql::kInsertEvent, {id, e.name, e.params.empty() ? Param(nullptr) : Param(e.params), now});
      ++result.stored;
    }
    c.run(sql::kBatchEvents, {id, batchId, static_cast<std::int64_t>(result.stored)});
    return result;
  });
}

// --- the push service's stand-in

void Store::createPushDevice(std::string_view id, std::string_view tokenHash, std::string_view appKey,
                             std::optional<std::string_view> platform, std::optional<std::string_view> language,
                             std::int64_t now) {
  auto optional = [](std::optional<std::string_view> v) { return v ? Param(*v) : Param(nullptr); };
  transaction(true, [&](Connection &c) {
    c.run(sql::kInsertPushDevice, {id, tokenHash, appKey, optional(platform), optional(language), now});
    return 0;
  });
}

std::optional<PushDeviceRecord> Store::pushDevice(std::string_view id) {
  Lease c = acquire();
  Rows rows = c->run(sql::kPushDevice, {id});
  if (rows.empty()) return std::nullopt;
  return PushDeviceRecord{rows[0].text(0), rows[0].text(1), rows[0].text(2)};
}

void Store::touchPushDevice(std::string_view id, std::int64_t now) {
  transaction(true, [&](Connection &c) {
    c.run(sql::kTouchPushDevice, {id, now});
    return 0;
  });
}

std::vector<std::pair<std::string, std::string>> Store::pushTags(std::string_view id) {
  Lease c = acquire();
  std::vector<std::pair<std::string, std::string>> tags;
  for (const Row &r : c->run(sql::kPushTags, {id})) tags.emplace_back(r.text(0), r.text(1));
  return tags;
}

bool Store::changePushTags(std::string_view id, const std::vector<std::string> &remove,
                           const std::vector<std::pair<std::string, std::string>> &set, std::size_t limit) {
  struct TooMany {};
  try {
    return transaction(true, [&](Connection &c) {
      for (const std::string &key : remove) c.run(sql::kDeletePushTag, {id, std::string_view(key)});
      for (const auto &[key, value] : set) c.run(sql::kSetPushTag, {id, std::string_view(key), std::string_view(value)});
      if (c.run(sql::kCountPushTags, {id}).at(0).integer(0) > static_cast<std::int64_t>(limit)) throw TooMany{};
      return true;
    });
  } catch (const TooMany &) {
    return false;  // rolled back
  }
}

std::int64_t Store::queuePushMessage(std::string_view appKey, std::string_view message,
                                     std::optional<std::string_view> data,
                                     const std::optional<std::pair<std::string, std::string>> &tag,
                                     std::optional<std::string_view> device, std::int64_t now) {
  const Param dataParam = data ? Param(*data) : Param(nullptr);
  return transaction(true, [&](Connection &c) {
    Rows rows;
    if (device) {
      rows = c.run(sql::kQueuePushDevice, {appKey, message, dataParam, now, *device});
    } else if (tag) {
      rows = c.run(sql::kQueuePushTag,
                   {appKey, message, dataParam, now, std::string_view(tag->first), std::string_view(tag->second)});
    } else {
      rows = c.run(sql::kQueuePushAll, {appKey, message, dataParam, now});
    }
    // Servers holding polls on this database hear of it when the transaction commits.
    if (dialect_ == Dialect::postgres && !rows.empty()) c.run(sql::kNotifyPush, {});
    return static_cast<std::int64_t>(rows.size());
  });
}

std::vector<PushMessageRecord> Store::pushMessages(std::string_view id, std::int64_t ack, std::size_t limit) {
  if (ack > 0) {
    transaction(true, [&](Connection &c) {
      c.run(sql::kAckPush, {id, ack});
      return 0;
    });
  }
  Lease c = acquire();
  std::vector<PushMessageRecord> out;
  for (Row &r : c->run(sql::kPushMessages, {id, static_cast<std::int64_t>(limit)})) {
    out.push_back(PushMessageRecord{r.integer(0), r.text(1), std::move(r.values[2])});
  }
  return out;
}

std::vector<std::pair<std::string, std::int64_t>> Store::pushMessagesAfter(std::optional<std::int64_t> after) {
  Lease c = acquire();
  std::vector<std::pair<std::string, std::int64_t>> out;
  if (!after) {
    out.emplace_back(std::string(), c->run(sql::kNewestPushMessage, {}).at(0).integer(0));
    return out;
  }
  for (const Row &r : c->run(sql::kPushMessagesAfter, {*after})) out.emplace_back(r.text(0), r.integer(1));
  return out;
}

// --- progress that follows the player

std::optional<SnapshotRecord> Store::snapshot(std::int64_t id) {
  Lease c = acquire();
  Rows rows = c->run(sql::kSnapshot, {id});
  if (rows.empty()) return std::nullopt;
  return SnapshotRecord{rows[0].integer(0), rows[0].text(1)};
}

SaveSnapshotResult Store::saveSnapshot(std::int64_t id, std::int64_t replaces, std::string_view documents,
                                       std::int64_t now) {
  return transaction(true, [&](Connection &c) {
    Rows rows = replaces == 0 ? c.run(sql::kInsertSnapshot, {id, documents, now})
                              : c.run(sql::kReplaceSnapshot, {id, replaces, documents, now});
    if (!rows.empty()) return SaveSnapshotResult{true, rows[0].integer(0)};
    Rows stored = c.run(sql::kSnapshotVersion, {id});
    return SaveSnapshotResult{false, stored.empty() ? 0 : stored[0].integer(0)};
  });
}

void Store::issueTransferCode(std::int64_t id, std::string_view codeHash, std::int64_t now, std::int64_t expiresAt) {
  transaction(true, [&](Connection &c) {
    c.run(sql::kDropPlayerCodes, {id});
    c.run(sql::kInsertCode, {codeHash, id, now, expiresAt});
    return 0;
  });
}

RedeemResult Store::redeemTransferCode(std::string_view codeHash, std::string_view claimHash,
                                       std::string_view newTokenHash, std::int64_t requester, std::int64_t now) {
  RedeemResult result = transaction(true, [&](Connection &c) {
    RedeemResult r;
    Rows code = c.run(sql::kCode, {codeHash});
    if (code.empty()) return r;
    r.player = code[0].integer(0);
    if (r.player == requester) {
      r.kind = RedeemResult::Kind::own;
      return r;
    }
    bool replay = !code[0].isNull(2) && !code[0].isNull(3) && !claimHash.empty() &&
                  constantTimeEquals(code[0].text(3), claimHash) && code[0].integer(1) > now;
    if (!replay) {
      if (!code[0].isNull(2)) {
        r.kind = RedeemResult::Kind::used;
        return r;
      }
      if (code[0].integer(1) <= now) {
        r.kind = RedeemResult::Kind::expired;
        return r;
      }
      // Of two devices claiming at once, the second finds the code used here.
      if (c.run(sql::kClaimCode, {codeHash, now, claimHash}).empty()) {
        r.kind = RedeemResult::Kind::used;
        return r;
      }
    }
    Rows token = c.run(sql::kPlayerToken, {r.player});
    if (token.empty()) throw StoreError("no player " + std::to_string(r.player));
    c.run(sql::kRetireToken, {std::string_view(token[0].text(0)), r.player, now});
    c.run(sql::kSetToken, {r.player, newTokenHash});
    Rows snap = c.run(sql::kSnapshot, {r.player});
    if (!snap.empty()) r.snapshot = SnapshotRecord{snap[0].integer(0), snap[0].text(1)};
    r.kind = RedeemResult::Kind::redeemed;
    return r;
  });
  // The player's copy in memory carries the token that no longer works.
  if (result.kind == RedeemResult::Kind::redeemed && players_) players_->forget(result.player);
  return result;
}

std::optional<std::int64_t> Store::retiredToken(std::string_view tokenHash) {
  Lease c = acquire();
  Rows rows = c->run(sql::kRetiredToken, {tokenHash});
  if (rows.empty()) return std::nullopt;
  return rows[0].integer(0);
}

std::pair<std::int64_t, std::int64_t> Store::transferTries(std::string_view key, std::int64_t since,
                                                           std::int64_t now) {
  Lease c = acquire();
  std::int64_t count = c->run(sql::kCountTries, {key, since, now}).at(0).integer(0);
  std::int64_t oldest = count > 0 ? c->run(sql::kOldestTry, {key, since, now}).at(0).integer(0) : 0;
  return {count, oldest};
}

void Store::countTransferTry(const std::vector<std::string> &keys, std::int64_t now, std::int64_t since) {
  transaction(true, [&](Connection &c) {
    for (const std::string &key : keys) {
      c.run(sql::kDropOldTries, {std::string_view(key), since});
      c.run(sql::kInsertTry, {std::string_view(key), now});
    }
    return 0;
  });
}

}  // namespace velmora::server
