// The player record (Controller.playerInfo): `playerInfoData`, kept in "playerInfo.txt" and
// announced with "playerInfo-reload" after every set, setAll and reload. Loading converts each
// listed field to a number and fills the defaults; a record that would encode as "[]" is never
// written as such.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <optional>
#include <string>

namespace velmora::game {

class PlayerInfo : public EventObject {
 public:
  static constexpr const char* document = "playerInfo.txt";

  /// The record; an empty object until init.
  Json data = Json::object();

  /// Stores the value and reloads; a missing key or a null/false value is fatal.
  void set(const std::string& key, const Json& value);
  /// Copies the listed fields from `source` with conversion and defaults, then reloads.
  void setAll(const Json& source);
  /// A reward's new limit: the field goes up to `atLeast` and never down (a player whose limit is
  /// higher already keeps hers); stored as `set` does.
  void raise(const std::string& key, std::int64_t atLeast);
  void reload();
  /// 0 when written; nothing after filling the defaults of an empty record; -1 without a record.
  std::optional<int> save();
  int load();
  void init();
  void login();
  void restart();
  void reset();

  /// The record's field as a whole number, or the fallback when it is absent or not numeric.
  std::int64_t integer(const std::string& key, std::int64_t fallback = 0) const;
  double number(const std::string& key, double fallback = 0) const;
};

PlayerInfo& playerInfo();
/// `playerInfoData`, the record every module reads.
Json& playerInfoData();

}  // namespace velmora::game
