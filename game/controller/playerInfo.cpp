#include "game/controller/playerInfo.h"

#include "game/module/library.h"
#include "game/module/package.h"
#include "game/module/print.h"

#include <velmora/engine/fatal.h>

namespace velmora::game {

namespace {

struct FieldRule {
  const char* name;
  bool convert;  // beganTime is taken as stored
  Json fallback;  // null: the field stays absent
};

// The fields a load restores, in the order they are restored.
const FieldRule kFields[] = {
    {"beganTime", false, nullptr},   {"login_time", true, 0},     {"cached_level", true, nullptr},
    {"strength", true, 0},           {"strength_limit", true, 100}, {"potion", true, nullptr},
    {"potionLimit", true, 10},       {"recoveryTime", true, nullptr}, {"storyPhase", true, 1},
    {"shortStory", true, 1},         {"prologue", true, 0},       {"epilogue", true, 0},
    {"twitter", true, 0},            {"review", true, 0},         {"tutorial", true, 0},
    {"login_num", true, 0},          {"level", true, 1},          {"lap", true, 1},
    {"share_date", true, 0},         {"is_share", true, 1},       {"charge_diff", true, 1800},
    {"chargeShare", true, 0},        {"roulette_diff", true, 300}, {"roulette_time", true, 0},
    {"rarity", true, 0},             {"exp_num", true, 0},        {"iab_exp", true, 1},
    {"iab_rare", true, 1},
};

}  // namespace

PlayerInfo& playerInfo() { return package::loaded<PlayerInfo>(); }
Json& playerInfoData() { return playerInfo().data; }

void PlayerInfo::set(const std::string& key, const Json& value) {
  if (key.empty()) engine::fatal("Fatal error : not found key");
  if (value.is_null() || (value.is_boolean() && !value.get<bool>())) engine::fatal("Fatal error : not found value");
  data[key] = value;
  reload();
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
      value = toNumber(given);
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
  writeText(document, json::encode(data));
  return 0;
}

int PlayerInfo::load() {
  std::optional<std::string> text = readText(document);
  if (!text) return -1;
  std::optional<Json> decoded = json::decode(*text);
  if (!decoded) return -1;
  if (decoded->is_array() && decoded->empty()) decoded = Json::object();
  // Only an object can be a record; anything else is as good as no document.
  if (!decoded->is_object()) return -1;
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
  if (value->is_number_float()) return static_cast<std::int64_t>(value->get<double>());
  return value->get<std::int64_t>();
}

double PlayerInfo::number(const std::string& key, double fallback) const {
  std::optional<Json> value = toNumber(field(data, key));
  return value ? value->get<double>() : fallback;
}

}  // namespace velmora::game
