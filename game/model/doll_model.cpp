#include "game/model/doll_model.h"

#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/print.h"
#include "game/module/random.h"

#include <velmora/engine/fatal.h>

#include <algorithm>
#include <cmath>

namespace velmora::game {

DollModel& doll_model() { return package::loaded<DollModel>(); }

double recordValue(const Json& record, const char* key, double fallback) {
  std::optional<Json> value = toNumber(field(record, key));
  return value ? value->get<double>() : fallback;
}

namespace {

// Whole weights are stored as integers so the working copy reads 10, not 10.0.
Json stored(double value) { return *toNumber(Json(value)); }

std::string shippedText() {
  return readText(mainConfig().JsonDir + DollModel::shipped, BaseFolder::Resource).value_or("");
}

void requireId(const Json& id) {
  if (id.is_null()) engine::fatal("Fatal error : not found id");
}

// An icon list is a non-empty list of icon records, each with its id.
}  // namespace

bool isIconList(const Json& list) {
  if (!isRecordList(list)) return false;
  return std::all_of(list.begin(), list.end(), [](const Json& icon) { return toNumber(field(icon, "id")).has_value(); });
}

void DollModel::save() const {
  std::string text = json::encode(original_data);
  if (text.empty() || text == "[]") text = shippedText();
  if (text.empty()) return;
  saveDocument(document, text, isIconList);
}

void DollModel::load() {
  // A damaged copy gives way to the previous good one, and only then to the shipped list.
  std::optional<Json> list = readDocument(document, isIconList);
  if (!list) list = json::decode(shippedText());
  if (!list || !isIconList(*list)) {
    VPRINT("doll_model: no icon list in the documents or the resources");
    list = Json::array();
  }
  original_data = *list;
}

bool DollModel::init(int stage) {
  data.clear();
  load();
  reload();

  const Json& player = playerInfoData();
  double bonus = recordValue(player, "rarity", 0);
  double booster = recordValue(player, "iab_rare", 1);
  double level = recordValue(player, "level", 1);
  for (std::size_t i = 0; i < original_data.size(); ++i) {
    Json& icon = original_data[i];
    double w = recordValue(icon, "rate", 0);
    if (recordValue(icon, "rarity", 0) > 2) w = (w + bonus / 10000) * 100 * booster;
    icon["gacha_rate"] = stored(w);
    if (recordValue(icon, "stage", 1) > stage) continue;
    const Json& stages = field(icon, "static");
    if (!stages.is_array()) continue;
    for (const Json& entry : stages) {
      std::optional<Json> at = toNumber(entry);
      if (!at) continue;
      double s = at->get<double>();
      if (recordValue(icon, "level", 1) <= level && (s == stage || s == 0)) data.push_back(i);
    }
  }
  dispatchEvent(Event("doll_model-init"));
  return true;
}

void DollModel::reload() {
  save();
  dispatchEvent(Event("doll_model-reload", Json{{"data", original_data}}));
}

Json* DollModel::record(const Json& id) {
  std::optional<Json> number = toNumber(id);
  if (!number) return nullptr;
  double n = number->get<double>();
  if (n < 1 || n > static_cast<double>(original_data.size()) || n != std::floor(n)) return nullptr;
  return &original_data[static_cast<std::size_t>(n) - 1];
}

void DollModel::setField(const Json& id, const char* key, const Json& value, bool add) {
  requireId(id);
  Json* icon = record(id);
  if (!icon) {
    VPRINT("doll_model: no icon with id", id);
    return;
  }
  (*icon)[key] = add ? stored(recordValue(*icon, key, 0) + value.get<double>()) : value;
  save();
}

void DollModel::update(const Json& id) { setField(id, "unlock", 1, false); }
void DollModel::update_view(const Json& id) { setField(id, "is_view", 1, false); }
void DollModel::update_harvest(const Json& id) { setField(id, "num", 1, true); }

void DollModel::getList() { dispatchEvent(Event("doll_model-getList-finish", Json{{"data", original_data}})); }

int DollModel::getCheckNum() {
  int count = 0;
  for (const Json& icon : original_data) {
    if (recordValue(icon, "unlock", 0) == 1) ++count;
  }
  dispatchEvent(Event("doll_model-getCheckNum-finish", Json{{"data", count}}));
  return count;
}

Json DollModel::get(const Json& id) const {
  requireId(id);
  Json* icon = const_cast<DollModel*>(this)->record(id);
  return icon ? *icon : Json();
}

double DollModel::weight(std::size_t position) const { return recordValue(original_data[position], "gacha_rate", 0); }

Json DollModel::pool() const {
  Json out = Json::array();
  for (std::size_t position : data) out.push_back(original_data[position]);
  return out;
}

Json DollModel::best() const {
  const Json* chosen = nullptr;
  for (std::size_t position : data) {
    const Json& icon = original_data[position];
    if (!chosen || recordValue(icon, "rarity", 0) > recordValue(*chosen, "rarity", 0)) chosen = &icon;
  }
  if (chosen) return *chosen;
  // An empty pool (a list without icons for this stage): the first icon of the list, if any.
  return original_data.empty() ? Json() : original_data.front();
}

Json DollModel::gacha() const {
  double total = 0;
  for (std::size_t position : data) total += weight(position);
  std::int64_t top = static_cast<std::int64_t>(std::floor(total));
  if (top < 1) return best();
  std::int64_t r = random::between(1, top);
  double running = 0;
  for (std::size_t position : data) {
    running += weight(position);
    if (r <= static_cast<std::int64_t>(std::floor(running))) return original_data[position];
  }
  return best();
}

Json DollModel::gachaConfirmRarity(double minimum) const {
  // Only an icon of positive weight can come out of the draw; without one the draw would repeat
  // for ever, so the best icon of the pool stands in.
  bool reachable = false;
  std::int64_t total = 0;
  for (std::size_t position : data) {
    total += static_cast<std::int64_t>(std::ceil(weight(position)));
    if (weight(position) > 0 && recordValue(original_data[position], "rarity", 0) >= minimum) reachable = true;
  }
  if (!reachable || total < 1) {
    VPRINT("doll_model.gachaConfirmRarity: no icon of rarity", minimum, "in the pool");
    return best();
  }
  // The rounded-up running sum can leave a small icon no number of its own; after enough rounds
  // without a result the heaviest qualifying icon is taken.
  for (int round = 0; round < maxRounds; ++round) {
    std::int64_t r = random::between(1, total);
    double running = 0;
    for (std::size_t position : data) {
      running += weight(position);
      if (r > static_cast<std::int64_t>(std::ceil(running))) continue;
      const Json& candidate = original_data[position];
      if (recordValue(candidate, "rarity", 0) >= minimum) return candidate;
      break;
    }
  }
  const Json* heaviest = nullptr;
  for (std::size_t position : data) {
    const Json& icon = original_data[position];
    if (recordValue(icon, "rarity", 0) < minimum) continue;
    if (!heaviest || weight(position) > recordValue(*heaviest, "gacha_rate", 0)) heaviest = &icon;
  }
  return *heaviest;
}

Json DollModel::gachaConfirmIcon(const Json& id) const {
  double n = toNumber(id).value_or(Json(1)).get<double>();
  for (std::size_t position : data) {
    const Json& icon = original_data[position];
    if (recordValue(icon, "id", 0) != std::floor(n)) continue;
    if (recordValue(icon, "id", 0) == n) return icon;
    break;
  }
  // Not in this pool: the list's own record of that icon, or else the best the pool holds.
  VPRINT("doll_model.gachaConfirmIcon: icon not in the pool", n);
  if (Json* icon = const_cast<DollModel*>(this)->record(n)) return *icon;
  return best();
}

}  // namespace velmora::game
