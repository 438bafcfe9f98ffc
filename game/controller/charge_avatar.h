// The player figure of the charge screen (Controller.charge_avatar): wanders about, dashes to
// every touched potion and acts out each collection with two poses. `newChargeAvatar` makes an
// independent instance; the view makes one for the screen and one for the clear animation.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <array>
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

  const std::string& id() const { return id_; }
  /// The frame shown, 1 to 4 (0 when none is).
  int frameShown() const;

  engine::GroupPtr group;
  std::array<engine::DisplayObjectPtr, 4> frames;

 private:
  void only(int frame);
  void walkStep(bool second);
  std::string id_;
  engine::TimerHandle wander_;
};

std::shared_ptr<ChargeAvatar> newChargeAvatar();

}  // namespace velmora::game
