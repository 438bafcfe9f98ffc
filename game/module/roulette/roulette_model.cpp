/*
 * Turns a wheel's accumulated rotation into a prize, grants that prize and works out the wait
 * before the next spin. The rotation picks one of twelve table entries, which get announces and
 * returns without granting anything. The caller passes the entry to publish, which changes the
 * player's record, strength meter or shop and then shows an alert. Entries travel as JSON, so key
 * and value are read leniently and an unusable one falls to a default.
 */
#include "game/module/roulette/roulette_model.h"

#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/shop_model.h"
#include "game/module/game_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/wall_clock.h>

#include <cmath>
#include <cstdio>

namespace velmora::game {

RouletteModel& roulette_model() { return package::loaded<RouletteModel>(); }

namespace {

// The local time as 14 digits: year, month, day, hour, minute, second.
std::string stamp() {
  engine::LocalDate d = wallClock().date();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour, d.min, d.sec);
  return text;
}

// Gives 0 when the key is missing or not a number. No Kind has that code, so such an entry lands
// in the default branches below.
int keyOf(const Json& entry) {
  std::optional<Json> key = toNumber(field(entry, "key"));
  return key ? static_cast<int>(key->get<double>()) : 0;
}

}  // namespace

RouletteModel::RouletteModel() {
  table = Json::array();
  for (const Prize& prize : prizes) table.push_back(Json{{"key", prize.key}, {"value", prize.value}});
}

// The sign is dropped because the wheel turns negative. For -395.5 the remainder is 35.5, floored
// to 35, and 35 / 30 gives 1, so the sector is 2. A border belongs to the later sector: 30 is
// sector 2, and 360 is sector 1 again.
int RouletteModel::sector(double rotation) {
  const double a = std::floor(std::fmod(std::fabs(rotation), 360.0));
  return static_cast<int>(std::floor(a / 30)) + 1;
}

Json RouletteModel::get(double rotation) {
  Json entry = table.at(static_cast<std::size_t>(sector(rotation) - 1));
  dispatchEvent(Event("roulette_model-get", Json{{"data", entry}}));
  return entry;
}

// A numeric value in the entry wins, even 0, with its fraction cut off; the per-kind amounts apply
// only when there is none.
int RouletteModel::valueOf(const Json& entry) {
  std::optional<Json> value = toNumber(field(entry, "value"));
  if (value) return static_cast<int>(value->get<double>());
  switch (keyOf(entry)) {
    case experience: return 5;
    case rareEncounter: return 3;
    default: return 1;
  }
}

std::string RouletteModel::message(const Json& entry) {
  const std::string value = std::to_string(valueOf(entry));
  switch (keyOf(entry)) {
    case experienceItem: return "经验15%UP的药" + value + "个 取得了！";
    case experience: return "经验值" + value + "取得了。";
    case potionItem: return gameConfig().charge_potion_name + "取得了。";
    case rareEncounter: return "稀有遭遇能力" + value + "提升了。";
    default: return "";
  }
}

// The grant comes first and the alert last, so the player reads of a prize already given. An
// unknown key is noted and returns before the alert.
void RouletteModel::publish(const Json& entry) {
  const int value = valueOf(entry);
  PlayerInfo& record = playerInfo();
  switch (keyOf(entry)) {
    case experienceItem:
      record.set("exp_num", record.integer("exp_num", 0) + value);
      break;
    case experience:
      // A full meter announces itself: the charge scene beneath starts its stage clear.
      strength().increment(Json(value));
      break;
    case potionItem:
      // The charge scene beneath shows the server's answer.
      shop_model().share("roulette-" + stamp());
      break;
    case rareEncounter:
      record.set("rarity", *toNumber(Json(record.number("rarity", 0) + value)));
      break;
    default:
      print::notice("roulette_model: a prize of unknown kind " + toText(field(entry, "key")) + " grants nothing");
      return;
  }
  alerts().showAlert(engine::AlertDef{.title = "", .message = message(entry), .buttons = {"OK"}, .onComplete = {}});
}

// Zero is kept and means no wait, unlike a negative or missing value, which gives 300.
std::int64_t RouletteModel::diff() {
  std::optional<Json> value = toNumber(field(playerInfoData(), "roulette_diff"));
  if (!value || value->get<double>() < 0) return defaultDiff;
  return static_cast<std::int64_t>(value->get<double>());
}

// With a spin at 1000, a wait of 300 and a clock at 1200, 100 seconds remain.
double RouletteModel::remaining() {
  const double now = static_cast<double>(wallClock().time());
  double began = playerInfo().number("roulette_time", 0);
  if (began > now) {
    print::notice("roulette: the last spin is recorded at " + toText(Json(began)) + ", after now (" + toText(Json(now)) +
                  "): the clock was set back, so it counts as now");
    // The mended time is saved so the wait can run down. Otherwise each call would start again
    // from the full wait until the clock passed the old record.
    began = now;
    playerInfoData()["roulette_time"] = wallClock().time();
    playerInfo().save();
  }
  return began + static_cast<double>(diff()) - now;
}

}  // namespace velmora::game
