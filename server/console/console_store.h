// What the operator console reads and writes in the game's database: its password, sessions and
// audit, each player's launches per day (gathered in memory and written in batches, so that a launch
// costs the game no write of its own), and the daily counts and player progress rolled up from the
// analytics events, so that a report reads a few hundred rows instead of millions of events.
#pragma once

#include "server/store/store.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::server {

/// Days are numbered as the reward day numbers them: whole days since the epoch in the operator's
/// time zone (`utcOffsetMinutes`).
struct DayRange {
  std::int64_t first = 0;  // inclusive
  std::int64_t last = 0;   // inclusive
  std::int64_t utcOffsetMinutes = 0;

  std::int64_t startSeconds() const { return first * 86400 - utcOffsetMinutes * 60; }
  std::int64_t endSeconds() const { return (last + 1) * 86400 - utcOffsetMinutes * 60; }  // exclusive
};

struct ConsoleSession {
  std::string csrf;
  std::int64_t expiresAt = 0;
};

struct AuditEntry {
  std::int64_t at = 0;
  std::string action, detail, remote;
};

struct PlayerDay {
  std::int64_t day = 0;
  std::int64_t registrations = 0, active = 0, launches = 0;
};

/// Players registered in a range by the most stages they cleared (0: none yet).
using ProgressCounts = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct EconomyDay {
  std::int64_t day = 0;
  std::map<std::string, std::int64_t> granted;  // by source: start, share, review, reward, roulette
  std::int64_t used = 0;
};

struct AdCount {
  std::int64_t day = 0;
  std::string slot;
  std::int64_t shows = 0, taps = 0;
};

struct PushSend {
  std::int64_t id = 0, at = 0;
  std::string message, data, target;
  std::int64_t queued = 0, waiting = 0;
};

/// The source a grant key counts for in the economy report.
std::string grantSource(std::string_view key);

class ConsoleStore {
 public:
  ConsoleStore(Store &store, std::int64_t utcOffsetMinutes);

  // --- the password and the sessions
  std::optional<std::string> passwordHash();
  void setPasswordHash(const std::optional<std::string> &hash, std::int64_t now);
  void createSession(const std::string &tokenHash, const std::string &csrf, std::int64_t now, std::int64_t expiresAt);
  std::optional<ConsoleSession> session(const std::string &tokenHash, std::int64_t now);
  void endSession(const std::string &tokenHash);
  void audit(std::string_view action, std::string_view detail, std::string_view remote, std::int64_t now);
  std::vector<AuditEntry> auditLog(std::size_t limit);

  // --- what the game did
  /// A launch (an init) of `player` now; written with the next flush().
  void launched(std::int64_t player, std::int64_t now);
  /// Writes the launches gathered since the last flush. Launches of a failed flush are kept for the next.
  void flush();
  /// Rolls up at most `limit` events past the last rolled-up one; returns how many it read.
  std::size_t rollUp(std::size_t limit);

  // --- the reports
  std::vector<PlayerDay> players(const DayRange &range);
  ProgressCounts progress(const DayRange &range);
  std::vector<EconomyDay> economy(const DayRange &range);
  std::vector<AdCount> ads(const DayRange &range);
  std::vector<PushSend> pushSends(std::size_t limit);
  /// Devices a message to this target would reach.
  std::int64_t pushAudience(const std::string &appKey, const std::optional<std::pair<std::string, std::string>> &tag,
                            const std::optional<std::string> &device);
  /// The newest push message id (0 when there is none): what a send from the console is told apart by.
  std::int64_t lastPushMessage();
  void recordPushSend(std::int64_t now, const std::string &message, const std::string &data, const std::string &target,
                      std::int64_t queued, std::int64_t firstId, std::int64_t lastId);

  std::int64_t dayOf(std::int64_t epochSeconds) const;

 private:
  Store &store_;
  std::int64_t offset_;  // minutes
  std::mutex mutex_;
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> launches_;  // (player, day) -> launches
};

}  // namespace velmora::server
