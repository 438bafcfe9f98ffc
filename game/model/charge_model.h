// The potion model (Model.charge_model): how many potions the charge screen holds and their limit,
// the one-second regeneration tick, the catch-up for the time spent away from the screen, and the
// potion cache "charge_data.txt" that brings the same icons back when the screen reopens.
//
// `init` runs in a fixed order that the charge scene and view rely on: the catch-up, the cache
// read, "charge_model-init-finish" (the view rebuilds the potions from `data` and the scene saves
// the rebuilt list inside that dispatch), and only then is `data` emptied.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/timer.h>

#include <cstdint>
#include <optional>

namespace velmora::game {

class ChargeModel : public EventObject {
 public:
  static constexpr const char* document = "charge_data.txt";
  static constexpr int defaultInterval = 8;

  ChargeModel();
  ~ChargeModel() override;

  int potionLimit;
  int potionNum = 0;
  bool timer = false;
  /// The last tick of the running timer.
  std::optional<engine::TimerEvent> event;
  /// The potion cache: entries {key, value = icon record carrying the key}.
  Json data = Json::array();

  void init();
  void reload();
  void startTimer();
  void stopTimer();
  /// Seconds until the charge is full, in whole intervals.
  std::int64_t getRecoverTime() const;
  void fullCharge();
  /// id: a number or numeric text.
  void confirmIcon(const Json& id);
  std::optional<Json> loadCache();
  std::optional<Json> saveCache(const Json& list);
  std::optional<Json> addCache(const Json& entry);
  std::optional<Json> removeCache(const Json& record);
  void removeCacheAll();

  int recoveryInterval() const { return interval_; }
  std::int64_t elapsedTime() const { return elapsed_; }
  bool running() const;

 private:
  void tick(const engine::TimerEvent& tick);
  void savePotion();
  void write(const Json& list) const;

  int interval_ = defaultInterval;
  std::int64_t elapsed_ = 0;
  engine::TimerHandle handle_;
};

ChargeModel& charge_model();

}  // namespace velmora::game
