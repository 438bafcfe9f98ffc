#include "server/console/console_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace velmora::server {
namespace sql {

constexpr Statement kSetting{900, "SELECT value FROM console_settings WHERE name = $1"};
constexpr Statement kPutSetting{
    901,
    "INSERT INTO console_settings (name, value, updated_at) VALUES ($1, $2, $3) "
    "ON CONFLICT (name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at"};
constexpr Statement kDeleteSetting{902, "DELETE FROM console_settings WHERE name = $1"};
constexpr Statement kEndAllSessions{903, "DELETE FROM console_sessions"};
constexpr Statement kInsertSession{
    904, "INSERT INTO console_sessions (token_hash, csrf, created_at, expires_at) VALUES ($1, $2, $3, $4)"};
constexpr Statement kSession{905, "SELECT csrf, expires_at FROM console_sessions WHERE token_hash = $1 AND expires_at > $2"};
constexpr Statement kEndSession{906, "DELETE FROM console_sessions WHERE token_hash = $1"};
constexpr Statement kDropExpired{907, "DELETE FROM console_sessions WHERE expires_at <= $1"};
constexpr Statement kAudit{
    908, "INSERT INTO console_audit (created_at, action, detail, remote) VALUES ($1, $2, $3, $4)"};
constexpr Statement kAuditLog{
    909, "SELECT created_at, action, detail, remote FROM console_audit ORDER BY id DESC LIMIT $1"};

constexpr Statement kNewPlayerDay{
    910, "INSERT INTO player_days (player_id, day, launches) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING day"};
constexpr Statement kMorePlayerDay{
    911, "UPDATE player_days SET launches = launches + $3 WHERE player_id = $1 AND day = $2"};
constexpr Statement kCount{
    912,
    "INSERT INTO daily_counts (day, name, slot, count) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (day, name, slot) DO UPDATE SET count = daily_counts.count + excluded.count"};
constexpr Statement kProgress{
    913,
    "INSERT INTO player_progress (player_id, cleared, updated_at) VALUES ($1, $2, $3) "
    "ON CONFLICT (player_id) DO UPDATE SET cleared = CASE WHEN excluded.cleared > player_progress.cleared "
    "THEN excluded.cleared ELSE player_progress.cleared END, updated_at = excluded.updated_at"};
constexpr Statement kMarkRow{914, "INSERT INTO rollup_marks (name, last_id) VALUES ($1, 0) ON CONFLICT DO NOTHING"};
constexpr Statement kMark{915, "SELECT last_id FROM rollup_marks WHERE name = $1"};
// Instances sharing one PostgreSQL database roll up one after another: the mark's row is locked.
constexpr Statement kMarkLocked{916, "SELECT last_id FROM rollup_marks WHERE name = $1 FOR UPDATE"};
constexpr Statement kSetMark{917, "UPDATE rollup_marks SET last_id = $2 WHERE name = $1"};
constexpr Statement kAnyEventAfterMark{
    919,
    "SELECT COUNT(*) FROM (SELECT 1 FROM events WHERE id > COALESCE((SELECT last_id FROM rollup_marks WHERE name = $1), 0) "
    "LIMIT 1) AS e"};
constexpr Statement kEventsAfter{
    918, "SELECT id, player_id, name, params, created_at FROM events WHERE id > $1 ORDER BY id LIMIT $2"};

constexpr Statement kRegistrations{
    920,
    "SELECT (created_at + $3) / 86400, COUNT(*) FROM players WHERE created_at >= $1 AND created_at < $2 "
    "GROUP BY (created_at + $3) / 86400"};
constexpr Statement kDailyCounts{
    921,
    "SELECT day, name, slot, count FROM daily_counts WHERE day >= $1 AND day <= $2 AND (name = $3 OR name = $4)"};
constexpr Statement kProgressCounts{
    922,
    "SELECT COALESCE(pp.cleared, 0), COUNT(*) FROM players p LEFT JOIN player_progress pp ON pp.player_id = p.id "
    "WHERE p.created_at >= $1 AND p.created_at < $2 GROUP BY COALESCE(pp.cleared, 0) ORDER BY 1"};
constexpr Statement kGrants{
    923,
    "SELECT (created_at + $3) / 86400, CASE WHEN grant_key = 'start' THEN 'start' WHEN grant_key = 'review' "
    "THEN 'review' WHEN grant_key LIKE 'reward:%' THEN 'reward' WHEN grant_key LIKE 'share:roulette%' THEN 'roulette' "
    "WHEN grant_key LIKE 'share:%' THEN 'share' ELSE 'other' END, SUM(amount) FROM grants "
    "WHERE created_at >= $1 AND created_at < $2 GROUP BY 1, 2"};
constexpr Statement kUses{
    924,
    "SELECT (used_at + $3) / 86400, COUNT(*) FROM deal_tokens WHERE used = 1 AND used_at >= $1 AND used_at < $2 "
    "GROUP BY (used_at + $3) / 86400"};
constexpr Statement kPushSends{
    925, "SELECT id, created_at, message, data, target, queued, first_id, last_id FROM push_sends ORDER BY id DESC LIMIT $1"};
constexpr Statement kPushWaiting{
    926, "SELECT COUNT(*) FROM push_messages WHERE id > $1 AND id <= $2 AND message = $3"};
constexpr Statement kAudienceAll{927, "SELECT COUNT(*) FROM push_devices WHERE app_key = $1"};
constexpr Statement kAudienceTag{
    928,
    "SELECT COUNT(*) FROM push_devices d JOIN push_tags t ON t.device_id = d.id "
    "WHERE d.app_key = $1 AND t.tag_key = $2 AND t.tag_value = $3"};
constexpr Statement kAudienceDevice{929, "SELECT COUNT(*) FROM push_devices WHERE app_key = $1 AND id = $2"};
constexpr Statement kLastPush{930, "SELECT COALESCE(MAX(id), 0) FROM push_messages"};
constexpr Statement kRecordSend{
    931,
    "INSERT INTO push_sends (created_at, message, data, target, queued, first_id, last_id) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7)"};

}  // namespace sql

namespace {

constexpr std::string_view kEventsMark = "events";
constexpr std::size_t kSlotBytes = 64;

std::optional<std::int64_t> wholeNumber(const nlohmann::json &v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
  if (v.is_string()) {
    const std::string &t = v.get_ref<const std::string &>();
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec == std::errc() && p == t.data() + t.size()) return n;
  }
  return std::nullopt;
}

// One row per day of the range, in order, each knowing its day; filled from the queries' rows.
template <class Day>
std::map<std::int64_t, Day> everyDay(const DayRange &range) {
  std::map<std::int64_t, Day> days;
  for (std::int64_t d = range.first; d <= range.last; ++d) days[d].day = d;
  return days;
}

template <class Day>
std::vector<Day> inOrder(std::map<std::int64_t, Day> &days) {
  std::vector<Day> out;
  for (auto &[d, day] : days) out.push_back(std::move(day));
  return out;
}

}  // namespace

std::string grantSource(std::string_view key) {
  if (key == "start" || key == "review") return std::string(key);
  if (key.rfind("reward:", 0) == 0) return "reward";
  if (key.rfind("share:roulette", 0) == 0) return "roulette";
  if (key.rfind("share:", 0) == 0) return "share";
  return "other";
}

ConsoleStore::ConsoleStore(Store &store, std::int64_t utcOffsetMinutes) : store_(store), offset_(utcOffsetMinutes) {}

std::int64_t ConsoleStore::dayOf(std::int64_t epochSeconds) const {
  std::int64_t local = epochSeconds + offset_ * 60;
  return local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
}

std::optional<std::string> ConsoleStore::passwordHash() {
  std::optional<std::string> out;
  store_.inTransaction(false, [&](Connection &c) {
    Rows rows = c.run(sql::kSetting, {std::string_view("password")});
    if (!rows.empty()) out = rows[0].text(0);
  });
  return out;
}

void ConsoleStore::setPasswordHash(const std::optional<std::string> &hash, std::int64_t now) {
  store_.inTransaction(true, [&](Connection &c) {
    if (hash) {
      c.run(sql::kPutSetting, {std::string_view("password"), std::string_view(*hash), now});
    } else {
      c.run(sql::kDeleteSetting, {std::string_view("password")});
    }
    c.run(sql::kEndAllSessions, {});  // a new password signs every operator out
  });
}

void ConsoleStore::createSession(const std::string &tokenHash, const std::string &csrf, std::int64_t now,
                                 std::int64_t expiresAt) {
  store_.inTransaction(true, [&](Connection &c) {
    c.run(sql::kDropExpired, {now});
    c.run(sql::kInsertSession, {std::string_view(tokenHash), std::string_view(csrf), now, expiresAt});
  });
}

std::optional<ConsoleSession> ConsoleStore::session(const std::string &tokenHash, std::int64_t now) {
  std::optional<ConsoleSession> out;
  store_.inTransaction(false, [&](Connection &c) {
    Rows rows = c.run(sql::kSession, {std::string_view(tokenHash), now});
    if (!rows.empty()) out = ConsoleSession{rows[0].text(0), rows[0].integer(1)};
  });
  return out;
}

void ConsoleStore::endSession(const std::string &tokenHash) {
  store_.inTransaction(true, [&](Connection &c) { c.run(sql::kEndSession, {std::string_view(tokenHash)}); });
}

void ConsoleStore::audit(std::string_view action, std::string_view detail, std::string_view remote, std::int64_t now) {
  store_.inTransaction(true, [&](Connection &c) { c.run(sql::kAudit, {now, action, detail, remote}); });
}

std::vector<AuditEntry> ConsoleStore::auditLog(std::size_t limit) {
  std::vector<AuditEntry> out;
  store_.inTransaction(false, [&](Connection &c) {
    for (const Row &r : c.run(sql::kAuditLog, {static_cast<std::int64_t>(limit)})) {
      out.push_back(AuditEntry{r.integer(0), r.text(1), r.text(2), r.text(3)});
    }
  });
  return out;
}

void ConsoleStore::launched(std::int64_t player, std::int64_t now) {
  std::lock_guard lock(mutex_);
  ++launches_[{player, dayOf(now)}];
}

void ConsoleStore::flush() {
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(launches_);
  }
  if (batch.empty()) return;
  try {
    store_.inTransaction(true, [&](Connection &c) {
      std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> perDay;  // day -> (new active, launches)
      for (const auto &[key, n] : batch) {
        auto [player, day] = key;
        if (!c.run(sql::kNewPlayerDay, {player, day, n}).empty()) {
          ++perDay[day].first;
        } else {
          c.run(sql::kMorePlayerDay, {player, day, n});
        }
        perDay[day].second += n;
      }
      for (const auto &[day, counts] : perDay) {
        if (counts.first) c.run(sql::kCount, {day, std::string_view("active"), std::string_view(""), counts.first});
        c.run(sql::kCount, {day, std::string_view("launches"), std::string_view(""), counts.second});
      }
    });
  } catch (...) {
    std::lock_guard lock(mutex_);
    for (const auto &[key, n] : batch) launches_[key] += n;  // tried again with the next flush
    throw;
  }
}

std::size_t ConsoleStore::rollUp(std::size_t limit) {
  // Most rounds find nothing new: they ask without a write transaction (no commit, no fsync).
  bool news = false;
  store_.inTransaction(false, [&](Connection &c) { news = c.run(sql::kAnyEventAfterMark, {kEventsMark}).at(0).integer(0) > 0; });
  if (!news) return 0;
  std::size_t read = 0;
  store_.inTransaction(true, [&](Connection &c) {
    c.run(sql::kMarkRow, {kEventsMark});
    const Statement &markQuery = store_.dialect() == Dialect::postgres ? sql::kMarkLocked : sql::kMark;
    std::int64_t mark = c.run(markQuery, {kEventsMark}).at(0).integer(0);
    Rows events = c.run(sql::kEventsAfter, {mark, static_cast<std::int64_t>(limit)});
    read = events.size();
    if (events.empty()) return;
    std::map<std::tuple<std::int64_t, std::string, std::string>, std::int64_t> counts;
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> progress;  // player -> (cleared, at)
    for (const Row &e : events) {
      const std::string &name = e.text(2);
      bool ad = name == "ads-show" || name == "ads-action";
      if (!ad && name != "story-clear") continue;
      auto params = nlohmann::json::parse(e.isNull(3) ? std::string("{}") : e.text(3), nullptr, false);
      if (!params.is_object()) params = nlohmann::json::object();
      std::int64_t at = e.integer(4);
      if (ad) {
        std::string slot = "?";
        if (auto it = params.find("type"); it != params.end() && it->is_string() && !it->get_ref<const std::string &>().empty()) {
          slot = it->get<std::string>().substr(0, kSlotBytes);
        }
        ++counts[{dayOf(at), name, slot}];
      } else if (auto it = params.find("level"); it != params.end()) {
        if (auto level = wholeNumber(*it); level && *level > 0) {
          auto &p = progress[e.integer(1)];
          p.first = std::max(p.first, std::min<std::int64_t>(*level, 1'000'000));
          p.second = std::max(p.second, at);
        }
      }
    }
    for (const auto &[key, n] : counts) {
      const auto &[day, name, slot] = key;
      c.run(sql::kCount, {day, std::string_view(name), std::string_view(slot), n});
    }
    for (const auto &[player, p] : progress) c.run(sql::kProgress, {player, p.first, p.second});
    c.run(sql::kSetMark, {kEventsMark, events.back().integer(0)});
  });
  return read;
}

std::vector<PlayerDay> ConsoleStore::players(const DayRange &range) {
  auto days = everyDay<PlayerDay>(range);
  std::int64_t offsetSeconds = offset_ * 60;
  store_.inTransaction(false, [&](Connection &c) {
    for (const Row &r : c.run(sql::kRegistrations, {range.startSeconds(), range.endSeconds(), offsetSeconds})) {
      if (auto it = days.find(r.integer(0)); it != days.end()) it->second.registrations = r.integer(1);
    }
    for (const Row &r : c.run(sql::kDailyCounts, {range.first, range.last, std::string_view("active"), std::string_view("launches")})) {
      auto it = days.find(r.integer(0));
      if (it == days.end()) continue;
      (r.text(1) == "active" ? it->second.active : it->second.launches) += r.integer(3);
    }
  });
  return inOrder(days);
}

ProgressCounts ConsoleStore::progress(const DayRange &range) {
  ProgressCounts out;
  store_.inTransaction(false, [&](Connection &c) {
    for (const Row &r : c.run(sql::kProgressCounts, {range.startSeconds(), range.endSeconds()})) {
      out.emplace_back(r.integer(0), r.integer(1));
    }
  });
  return out;
}

std::vector<EconomyDay> ConsoleStore::economy(const DayRange &range) {
  auto days = everyDay<EconomyDay>(range);
  std::int64_t offsetSeconds = offset_ * 60;
  store_.inTransaction(false, [&](Connection &c) {
    for (const Row &r : c.run(sql::kGrants, {range.startSeconds(), range.endSeconds(), offsetSeconds})) {
      if (auto it = days.find(r.integer(0)); it != days.end()) it->second.granted[r.text(1)] += r.integer(2);
    }
    for (const Row &r : c.run(sql::kUses, {range.startSeconds(), range.endSeconds(), offsetSeconds})) {
      if (auto it = days.find(r.integer(0)); it != days.end()) it->second.used = r.integer(1);
    }
  });
  return inOrder(days);
}

std::vector<AdCount> ConsoleStore::ads(const DayRange &range) {
  std::map<std::pair<std::int64_t, std::string>, AdCount> rows;
  store_.inTransaction(false, [&](Connection &c) {
    for (const Row &r : c.run(sql::kDailyCounts, {range.first, range.last, std::string_view("ads-show"), std::string_view("ads-action")})) {
      AdCount &a = rows[{r.integer(0), r.text(2)}];
      a.day = r.integer(0);
      a.slot = r.text(2);
      (r.text(1) == "ads-show" ? a.shows : a.taps) += r.integer(3);
    }
  });
  std::vector<AdCount> out;
  for (auto &[key, a] : rows) out.push_back(std::move(a));
  return out;
}

std::vector<PushSend> ConsoleStore::pushSends(std::size_t limit) {
  std::vector<PushSend> out;
  store_.inTransaction(false, [&](Connection &c) {
    for (const Row &r : c.run(sql::kPushSends, {static_cast<std::int64_t>(limit)})) {
      PushSend s{r.integer(0), r.integer(1), r.text(2), r.isNull(3) ? std::string() : r.text(3), r.text(4), r.integer(5), 0};
      s.waiting = c.run(sql::kPushWaiting, {r.integer(6), r.integer(7), std::string_view(s.message)}).at(0).integer(0);
      out.push_back(std::move(s));
    }
  });
  return out;
}

std::int64_t ConsoleStore::pushAudience(const std::string &appKey, const std::optional<std::pair<std::string, std::string>> &tag,
                                        const std::optional<std::string> &device) {
  std::int64_t n = 0;
  store_.inTransaction(false, [&](Connection &c) {
    if (device) {
      n = c.run(sql::kAudienceDevice, {std::string_view(appKey), std::string_view(*device)}).at(0).integer(0);
    } else if (tag) {
      n = c.run(sql::kAudienceTag, {std::string_view(appKey), std::string_view(tag->first), std::string_view(tag->second)})
              .at(0)
              .integer(0);
    } else {
      n = c.run(sql::kAudienceAll, {std::string_view(appKey)}).at(0).integer(0);
    }
  });
  return n;
}

std::int64_t ConsoleStore::lastPushMessage() {
  std::int64_t n = 0;
  store_.inTransaction(false, [&](Connection &c) { n = c.run(sql::kLastPush, {}).at(0).integer(0); });
  return n;
}

void ConsoleStore::recordPushSend(std::int64_t now, const std::string &message, const std::string &data,
                                  const std::string &target, std::int64_t queued, std::int64_t firstId, std::int64_t lastId) {
  store_.inTransaction(true, [&](Connection &c) {
    Param dataParam = data.empty() ? Param(nullptr) : Param(std::string_view(data));
    c.run(sql::kRecordSend, {now, std::string_view(message), dataParam, std::string_view(target), queued, firstId, lastId});
  });
}

}  // namespace velmora::server
