#include "game/controller/playerInfo.h"

#include "game/module/library.h"
#include "game/module/package.h"
#include "game/module/print.h"

#include <velmora/engine/fatal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::game {

namespace {

struct FieldRule {
  const char* name;
  bool convert;  // beganTime is taken as stored
  Json fallback;  // null: the field stays absent
  // Sensible range: a stored value outside it is brought back to its edge, so an absurd or
  // hand-edited record never makes the game ask for stage 0 or overflow a level.
  double low = 0;
  double high = 1e9;
  bool whole = true;
};

constexpr double kTime = 4e10;  // seconds since the epoch, far beyond any clock
constexpr double kDate = 99991231;

// The fields a load restores, in the order they are restored.
const FieldRule kFields[] = {
    {"beganTime", false, nullptr},
    {"login_time", true, 0, 0, kDate},
    {"cached_level", true, nullptr, 0, 1e9},
    {"strength", true, 0, 0, 1e9, false},
    {"strength_limit", true, 100, 1, 1e9},
    {"potion", true, nullptr, 0, 1e6},
    {"potionLimit", true, 10, 1, 1e6},
    {"recoveryTime", true, nullptr, 0, kTime},
    {"storyPhase", true, 1, 1, 16},
    {"shortStory", true, 1, 1, 1000},
    {"prologue", true, 0, 0, 1},
    {"epilogue", true, 0, 0, 1},
    {"twitter", true, 0, 0, 1},
    {"review", true, 0, -1e6, 1},
    {"tutorial", true, 0, 0, 3},
    {"login_num", true, 0, 0, 1e9},
    // 16 stages a lap: a million levels is decades of play, a hundred thousand laps likewise.
    {"level", true, 1, 1, 1e6},
    {"lap", true, 1, 1, 1e5},
    {"share_date", true, 0, 0, kDate},
    {"is_share", true, 1, 0, 1},
    {"charge_diff", true, 1800, 0, 1e9},
    {"chargeShare", true, 0, 0, kTime},
    {"roulette_diff", true, 300, 0, 1e9},
    {"roulette_time", true, 0, 0, kTime},
    {"rarity", true, 0, 0, 1e9, false},
    {"exp_num", true, 0, 0, 1e9},
    {"iab_exp", true, 1, 1, 3},
    {"iab_rare", true, 1, 1, 5},
};

std::optional<Json> clamped(const FieldRule& rule, const Json& given) {
  std::optional<Json> number = toNumber(given);
  if (!number) return std::nullopt;
  double value = number->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  if (rule.whole) value = std::floor(value);
  value = std::clamp(value, rule.low, rule.high);
  return toNumber(Json(value));
}

// A record as the game writes it: an object whose numbers all lie in their ranges. One with a
// number out of its range is damaged (a hand edit, a bad write), and its previous good copy is
// taken before any clamping.
bool isPlayerRecord(const Json& record) {
  if (!record.is_object()) return false;
  for (const FieldRule& rule : kFields) {
    if (!rule.convert) continue;
    std::optional<Json> number = toNumber(field(record, rule.name));
    if (!number) continue;
    double value = number->get<double>();
    if (!std::isfinite(value)) return false;
    if (rule.whole) value = std::floor(value);
    if (value < rule.low || value > rule.high) return false;
  }
  return true;
}

}  // namespace

PlayerInfo& playerInfo() { return package::loaded<PlayerInfo>(); }
Json& playerInfoData() { return playerInfo().data; }

void PlayerInfo::set(const std::string& key, const Json& value) {
  if (key.empty()) engine::fatal("Fatal error : not found key");
  if (value.is_null() || (value.is_boolean() && !value.get<bool>())) engine::fatal("Fatal error : not found value");
  data[key] = value;
  reload();
}

void PlayerInfo::raise(const std::string& key, std::int64_t atLeast) {
  set(key, std::max(integer(key, 0), atLeast));
}

void PlayerInfo::setAll(const Json& source) {
  if (source.is_null()) engine::fatal("Fatal error : not found data");
  VPRINT("playerInfo.setAll", source);
  if (!data.is_object()) data = Json::object();
  for (const FieldRule& rule : kFields) {
    const Json& given = field(source, rule.name);
    std::optional<Json> value;
    if (!rule.convert) {
      if (!given.is_null()) value = given;
    } else {
      value = clamped(rule, given);
    }
    if (!value && !rule.fallback.is_null()) value = rule.fallback;
    if (value) {
      data[rule.name] = *value;
    } else {
      data.erase(rule.name);
    }
  }
  reload();
}

void PlayerInfo::reload() {
  save();
  dispatchEvent(Event{"playerInfo-reload", {{"data", data}}});
}

std::optional<int> PlayerInfo::save() {
  if (data.is_null()) return -1;
  // An empty record encodes as "[]" in the game's JSON; it is never written, the defaults are.
  if (data.empty()) {
    setAll(Json::object());
    return std::nullopt;
  }
  saveDocument(document, json::encode(data), isPlayerRecord);
  return 0;
}

int PlayerInfo::load() {
  // Only an object can be a record; a damaged one ("[]", "null", a torn write, a number out of its
  // range) gives way to the previous good copy. When neither is whole, an object is still taken
  // with its numbers brought into range, before the defaults are.
  std::optional<Json> decoded = readDocument(document, isPlayerRecord);
  if (!decoded) decoded = readDocument(document, isObject);
  if (!decoded) return -1;
  setAll(*decoded);
  return 0;
}

void PlayerInfo::init() {
  if (load() == -1) save();
}

void PlayerInfo::login() { set("login_num", integer("login_num", 0) + 1); }

void PlayerInfo::restart() {
  data["prologue"] = 0;
  data["epilogue"] = 0;
  data["experience"] = 0;
  data["storyPhase"] = 1;
  save();
}

void PlayerInfo::reset() {
  data = Json::object();
  deleteDocument(std::string(document));
}

std::int64_t PlayerInfo::integer(const std::string& key, std::int64_t fallback) const {
  std::optional<Json> value = toNumber(field(data, key));
  if (!value) return fallback;
  if (value->is_number_float()) {
    double d = value->get<double>();
    if (!std::isfinite(d)) return fallback;
    return static_cast<std::int64_t>(std::clamp(d, -9.0e18, 9.0e18));
  }
  if (value->is_number_unsigned()) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), INT64_MAX));
  }
  return value->get<std::int64_t>();
}

double PlayerInfo::number(const std::string& key, double fallback) const {
  std::optional<Json> value = toNumber(field(data, key));
  return value ? value->get<double>() : fallback;
}

}  // namespace velmora::game
