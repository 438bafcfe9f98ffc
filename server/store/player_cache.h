// The players this server has read lately, kept in memory so that a launch's init can be answered
// without the database (and so on the I/O thread that read it). Only for a database this process
// owns alone: every change to a player goes through the Store, which forgets the player's copy
// after the change, and a copy read before a change can never be kept after it (each shard counts
// the changes, and a copy is kept only when none came between its read and its keeping).
#pragma once

#include "server/store/store.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace velmora::server {

class PlayerCache {
 public:
  /// At most `limit` players in all; a full shard starts over.
  explicit PlayerCache(std::size_t limit = 65536) : perShard_(limit / kShards == 0 ? 1 : limit / kShards) {}

  /// The changes counted so far in the player's shard: taken before the database read.
  std::uint64_t changes(std::int64_t id) {
    Shard &s = shard(id);
    std::lock_guard lock(s.mutex);
    return s.changes;
  }
  /// Keeps `player` unless the shard changed since `changesBefore`.
  void keep(const PlayerRecord &player, std::uint64_t changesBefore) {
    Shard &s = shard(player.id);
    std::lock_guard lock(s.mutex);
    if (s.changes != changesBefore) return;
    if (s.players.size() >= perShard_ && !s.players.count(player.id)) s.players.clear();
    s.players[player.id] = player;
  }
  std::optional<PlayerRecord> find(std::int64_t id) {
    Shard &s = shard(id);
    std::lock_guard lock(s.mutex);
    auto it = s.players.find(id);
    if (it == s.players.end()) return std::nullopt;
    return it->second;
  }
  void forget(std::int64_t id) {
    Shard &s = shard(id);
    std::lock_guard lock(s.mutex);
    ++s.changes;
    s.players.erase(id);
  }

 private:
  static constexpr std::size_t kShards = 16;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::int64_t, PlayerRecord> players;
    std::uint64_t changes = 0;
  };
  Shard &shard(std::int64_t id) { return shards_[static_cast<std::uint64_t>(id) % kShards]; }

  std::size_t perShard_;
  std::array<Shard, kShards> shards_;
};

}  // namespace velmora::server
