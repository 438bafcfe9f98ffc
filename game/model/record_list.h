// A list of records kept as one JSON document in the documents folder, started from a list that
// ships in the app's JSON data folder: the story episodes and the growth stages are both kept this
// way. An unreadable or undecodable player copy falls back to the shipped list.
#pragma once

#include "game/module/json.h"

#include <string>

namespace velmora::game {

struct RecordList {
  std::string document;  ///< the player's copy, e.g. "story_data.txt"
  std::string shipped;   ///< under JsonDir, e.g. "story_data.json"

  /// The player's copy when it decodes to a list, otherwise the shipped list (an empty list when
  /// neither can be read).
  Json load() const;
  /// Rewrites the player's copy. A list that encodes as "[]" is never written; with
  /// `shippedWhenEmpty` the shipped text is written in its place.
  void save(const Json& records, bool shippedWhenEmpty) const;
  std::string shippedText() const;
};

/// The record's `unlock` flag, which may be stored as a number or as numeric text.
bool isUnlocked(const Json& record);
/// How many of the records are unlocked.
int unlockedCount(const Json& records);

}  // namespace velmora::game
