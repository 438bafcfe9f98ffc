// The player figure of the charge screen (Controller.charge_avatar): wanders about, dashes to
// every touched potion and acts out each collection with two poses. `newChargeAvatar` makes an
// independent instance; the view makes one for the screen and one for the clear animation.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <array>
#include <vector>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

class ChargeAvatar : public EventObject {
 public:
  static constexpr double speed = 100;  ///< units per second

  ChargeAvatar();
  ~ChargeAvatar() override;

  /// Frame 1 standing at the screen's centre, then `activate`.
  engine::GroupPtr create(const engine::GroupPtr& parent = nullptr);
  void activate(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt);
  void deactivate();
  void move(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt,
            std::optional<int> duration = std::nullopt, std::function<void()> callback = {});
  void stop();
  void cancel();
  void explode(const engine::DisplayObjectPtr& potion, std::function<void()> callback);
  void destroy();

  /// A rectangle of the screen the figure's origin may be in.
  struct Area {
    double left, top, right, bottom;
  };
  /// Keeps every later walk on the open floor: the union of `areas`, each overlapping the next. A
  /// walk's end is brought to the nearest point of that floor, and a walk from one area into
  /// another turns where they overlap, so no step of it leaves the floor. Without areas (the
  /// default) the figure walks anywhere, as the clear animation's figure does off the edge.
  void keepWithin(std::vector<Area> areas);
  const std::vector<Area>& field() const { return field_; }

  const std::string& id() const { return id_; }
  /// The frame shown, 1 to 4 (0 when none is).
  int frameShown() const;

  engine::GroupPtr group;
  std::array<engine::DisplayObjectPtr, 4> frames;

 private:
  void only(int frame);
  void walkStep(bool second);
  void walk(double tx, double ty, int duration, std::function<void()> callback);
  std::string id_;
  engine::TimerHandle wander_;
  std::vector<Area> field_;
  struct Walk {
    double x, y;
    int duration;
    std::function<void()> callback;
  };
  std::optional<Walk> walk_;  ///< the walk under way, as `move` asked for it
};

std::shared_ptr<ChargeAvatar> newChargeAvatar();

}  // namespace velmora::game
