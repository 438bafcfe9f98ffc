/*
 * Keeps a potion count that recovers by one per interval up to a limit. init credits the time
 * since the stored recoveryTime in one go, and tick then adds potions one at a time while the
 * timer runs. Both save the count to the player record before dispatching their event, so
 * listeners and storage agree. The cached list lives in its own document and does not affect the
 * count.
 */
#include "game/model/charge_model.h"

#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/wall_clock.h>

#include <algorithm>

#include <algorithm>
#include <cmath>

namespace velmora::game {

ChargeModel& charge_model() { return package::loaded<ChargeModel>(); }

ChargeModel::ChargeModel() : potionLimit(gameConfig().charge_icon_num) {}

ChargeModel::~ChargeModel() {
  // The timer callback holds this, so it must not outlive the model.
  if (hasPlatform()) timers().cancel(handle_);
}

namespace {

// Rounds down, so 3.7 reads as 3. A field without a numeric value gives nullopt and leaves the
// default to the caller.
std::optional<std::int64_t> recordInteger(const std::string& key) {
  std::optional<Json> value = toNumber(field(playerInfoData(), key));
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(value->get<double>()));
}

}  // namespace

void ChargeModel::reload() {
  // The limit has to be settled first, because a record without a potion count starts full.
  // Without a stored limit the current one stays.
  if (std::optional<std::int64_t> limit = recordInteger("potionLimit")) potionLimit = static_cast<int>(*limit);
  std::optional<std::int64_t> potion = recordInteger("potion");
  potionNum = potion ? static_cast<int>(*potion) : potionLimit;
}

void ChargeModel::savePotion() { playerInfo().set("potion", potionNum); }

void ChargeModel::init() {
  // A session interval of 0 or less would make every tick and the catch-up divide by zero.
  std::optional<Json> interval = toNumber(field(userInfoData(), "recovery_time"));
  // The check comes before the truncation: 7.9 becomes 7, while 0.5 is refused and gives 8.
  interval_ = interval && interval->get<double>() >= 1 ? static_cast<int>(interval->get<double>()) : defaultInterval;
  reload();

  std::int64_t now = wallClock().time();
  if (std::optional<std::int64_t> collected = recordInteger("recoveryTime")) elapsed_ = now - *collected;
  // A clock set back before the last collection credits nothing instead of taking potions away.
  std::int64_t credited = std::max<std::int64_t>(0, elapsed_ / interval_);
  // With 3 potions, a limit of 10 and an interval of 8, 20 seconds away credit 20 / 8 = 2 and give
  // 5; 100 seconds would give 15 and are cut to 10.
  potionNum = static_cast<int>(std::min<std::int64_t>(potionNum + credited, potionLimit));
  savePotion();

  loadCache();
  dispatchEvent(Event("charge_model-init-finish", Json{{"potionNum", potionNum}}));
  timer = false;
  data = Json::array();
}

bool ChargeModel::running() const { return timers().isActive(handle_); }

void ChargeModel::startTimer() {
  if (timer || event) return;
  timer = true;
  handle_ = timers().performWithDelay(1000, [this](const engine::TimerEvent& tick) { this->tick(tick); }, 0);
}

void ChargeModel::stopTimer() {
  timers().cancel(handle_);
  handle_ = {};
  event.reset();
  timer = false;
}

void ChargeModel::tick(const engine::TimerEvent& tick) {
  // Set before the possible stop below, which clears it again; a tick left behind here would make
  // startTimer refuse to run.
  event = tick;
  // At interval 8, ticks 8, 16 and 24 each add a potion. The tick that reaches the limit leaves
  // the timer running, and the following one stops it.
  if (potionNum < potionLimit && tick.count % interval_ == 0) {
    potionNum += 1;
    savePotion();
    dispatchEvent(Event("charge_model-startTimerListener-finish", Json{{"potionNum", potionNum}}));
  } else if (potionNum >= potionLimit) {
    stopTimer();
  }
}

std::int64_t ChargeModel::getRecoverTime() const {
  // With 7 of 10 potions and an interval of 8 this gives 3 * 8 = 24; progress inside the current
  // interval is not subtracted.
  return static_cast<std::int64_t>(potionLimit - potionNum) * interval_;
}

// The timer is left alone here; its next tick finds the count at the limit and stops it.
void ChargeModel::fullCharge() {
  potionNum = potionLimit;
  savePotion();
  dispatchEvent(Event("charge_model-fullCharge-finish", Json{{"potionNum", potionNum}}));
}

void ChargeModel::confirmIcon(const Json& id) {
  std::optional<Json> number = toNumber(id);
  if (!number) {
    VPRINT("charge_model.confirmIcon: not an icon id", id);
    return;
  }
  dispatchEvent(Event("charge_model-confirmIcon-finish", Json{{"id", *number}}));
}

namespace {
// The cache is a list of entries, each a potion's key and the icon it carries.
bool isPotionCache(const Json& list) {
  if (!isRecordList(list)) return false;
  return std::all_of(list.begin(), list.end(), [](const Json& entry) {
    return field(entry, "key").is_string() && field(entry, "value").is_object();
  });
}
}  // namespace

std::optional<Json> ChargeModel::loadCache() {
  std::optional<Json> decoded = readDocument(document, isPotionCache);
  if (!decoded) return std::nullopt;
  data = *decoded;
  return data;
}

void ChargeModel::write(const Json& list) const { saveDocument(document, json::encode(list), isPotionCache); }

std::optional<Json> ChargeModel::saveCache(const Json& list) {
  // Null or an empty list changes neither data nor the document.
  if (list.is_null() || json::encode(list) == "[]") return std::nullopt;
  data = list;
  write(data);
  return data;
}

std::optional<Json> ChargeModel::addCache(const Json& entry) {
  if (entry.is_null()) return std::nullopt;
  data.push_back(entry);
  if (json::encode(data) != "[]") write(data);
  return entry;
}

std::optional<Json> ChargeModel::removeCache(const Json& record) {
  const Json& key = field(record, "key");
  if (key.is_null()) return std::nullopt;
  for (auto it = data.begin(); it != data.end(); ++it) {
    if (field(*it, "key") != key) continue;
    // Only the first entry with the key goes, and returning inside the loop keeps the invalidated
    // iterator from being advanced.
    data.erase(it);
    if (json::encode(data) != "[]") write(data);
    return record;
  }
  return std::nullopt;
}

void ChargeModel::removeCacheAll() {
  deleteDocument(std::string(document));
  init();
}

}  // namespace velmora::game
