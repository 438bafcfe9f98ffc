/*
 * Keeps a capped counter in memory and mirrors it into the player record. Changes set `point`
 * first, then go through update or over, which save before they announce, so listeners find the
 * record up to date. Saving uses the record's `set`, which brings a playerInfo-reload event ahead
 * of the meter's own.
 */
#include "game/controller/point.h"

#include "game/controller/playerInfo.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/package.h"

#include <velmora/engine/fatal.h>

namespace velmora::game {

namespace {
struct Strength : PointMeter {
  Strength() : PointMeter("strength") {}
};

// Whole values are stored as integers so the record reads 30, not 30.0.
Json stored(double value) { return *toNumber(Json(value)); }

double required(const Json& n) {
  std::optional<Json> number = toNumber(n);
  if (!number) engine::fatal("Fatal Error : not found num");
  return number ? number->get<double>() : 0;
}
}  // namespace

PointMeter& strength() { return package::loaded<Strength>(); }

PointMeter::PointMeter(std::string name)
    : count(gameConfig().charge_icon_point), consume(mainConfig().isDebug ? 10 : 50), name_(std::move(name)) {}

void PointMeter::init() {
  std::optional<Json> recorded = toNumber(field(playerInfoData(), name_));
  point = recorded ? recorded->get<double>() : limit;
  load();
}

void PointMeter::load() {
  std::optional<Json> recorded = toNumber(field(playerInfoData(), name_));
  if (recorded) {
    point = recorded->get<double>();
  } else {
    point = limit;
    playerInfo().set(name_, stored(*point));
  }
}

void PointMeter::save() {
  if (point) playerInfo().set(name_, stored(*point));
}

void PointMeter::update() {
  save();
  dispatchEvent(Event{name_ + "-update-finish", {{"point", stored(point.value_or(0))}}});
}

void PointMeter::over() {
  save();
  dispatchEvent(Event{name_ + "-over-finish", {{"point", stored(point.value_or(0))}}});
}

// Reaching the limit exactly counts as over: with limit 100, 95 + 4 gives 99 and an update, while
// 95 + 5 and 95 + 10 both stop at 100.
double PointMeter::increment(const Json& n) {
  double p = point.value_or(0) + required(n);
  if (!is_limited || p < limit) {
    point = p;
    update();
    return p;
  }
  point = limit;
  over();
  return limit;
}

double PointMeter::autoIncrement() {
  return increment(count * playerInfo().number("iab_exp", 1));
}

// The -1 tells a shortfall from an exact spend: 50 - 50 returns 0, 30 - 50 returns -1, and both
// leave the meter at 0.
double PointMeter::decrement(const Json& n) {
  double p = point.value_or(0) - required(n);
  if (p >= 0) {
    point = p;
    update();
    return p;
  }
  point = 0;
  update();
  return -1;
}

void PointMeter::reset(std::optional<double> newCount, std::optional<double> newLimit) {
  point = 0;
  if (newCount) count = *newCount;
  if (newLimit) limit = *newLimit;
  update();
}

bool PointMeter::setLimit() {
  is_limited = true;
  return true;
}

// Repeated calls compound, 5 becoming 10 and then 20, until reset is given a new count.
void PointMeter::fever() { count *= 2; }

}  // namespace velmora::game
