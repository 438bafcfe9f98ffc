// A point meter (Controller.point): a counter stored in the player record under the meter's name,
// capped at `limit`, announcing name-"update-finish" on every change and name-"over-finish" when an
// increment reaches the limit. The game's one meter is `strength`.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <optional>
#include <string>

namespace velmora::game {

class PointMeter : public EventObject {
 public:
  explicit PointMeter(std::string name = "point");

  const std::string& name() const { return name_; }

  std::optional<double> point;
  double limit = 100;
  bool is_limited = true;
  double count;
  double consume;
  bool is_timer = false;

  void init();
  void load();
  void save();
  void update();
  void over();
  /// n is a number or a numeric text; a missing or non-numeric n is fatal ("Fatal Error : not found num").
  double increment(const Json& n);
  double autoIncrement();
  double decrement(const Json& n);
  void reset(std::optional<double> newCount = std::nullopt, std::optional<double> newLimit = std::nullopt);
  bool setLimit();
  std::optional<double> get() const { return point; }
  void fever();

 private:
  std::string name_;
};

/// The meter `strength`, created by the start scene's module.
PointMeter& strength();

}  // namespace velmora::game
