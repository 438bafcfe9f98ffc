// The bonus roulette's wheel (Module.roulette.roulette): `roulette().create()` is the module's
// `new`. The wheel is a dynamic body in the engine's physics world with no gravity and no
// damping: one step of torque sets it turning at a steady speed, and two later one-step brakes
// take it to 4/9 of that speed and then to rest, so the three phases turn at 1 : 4/9 : 0. The
// three buttons' taps are announced on the module as "roulette-tapEventListener" with `value`
// "play", "stop" or "back".
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/physics.h>
#include <velmora/engine/timer.h>

#include <memory>

namespace velmora::game {

class RouletteWheel;

class Roulette : public EventObject {
 public:
  /// The spin and the two brakes, each a torque held for one physics step.
  static constexpr double spinTorque = -10800000;
  static constexpr double firstBrakeTorque = 6000000;
  static constexpr double secondBrakeTorque = 4800000;
  /// Content units per metre of the wheel's world. With the 500 × 500 wheel (density 1) the spin
  /// torque turns it about 1.46 times a second, a speed a player can follow and far below the
  /// physics engine's limit of a quarter turn per step (docs/bonus.md).
  static constexpr double scale = 27;
  /// Bounds of the two random braking delays, in milliseconds.
  static constexpr int minDelayMs = 1000;
  static constexpr int maxDelayMs = 2000;

  static constexpr const char* imageDir = "Module/roulette/Images/";

  /// `new`: a wheel, not yet shown.
  std::unique_ptr<RouletteWheel> create();
};

/// The module object the wheel's taps are announced on.
Roulette& roulette();

class RouletteWheel {
 public:
  ~RouletteWheel();

  /// Starts the physics world and builds the view into `parent` (the stage when null).
  engine::GroupPtr show(const engine::GroupPtr& parent = nullptr);
  /// Spins the wheel if it is at rest; true.
  bool play();
  /// Starts the stopping if the wheel is spinning and not stopping already; true.
  bool stop();
  /// Stops the physics world; the view fades out in 300 ms and is removed.
  void remove();

  /// The accumulated rotation in degrees (negative: anticlockwise).
  double rotation() const;

  bool spinning = false;
  /// False while a stop is under way.
  bool stopped = true;

  engine::GroupPtr view;
  std::shared_ptr<engine::Rect> filter;
  engine::GroupPtr group;
  engine::DisplayObjectPtr popup;
  engine::DisplayObjectPtr wheel;
  engine::DisplayObjectPtr pointer;
  engine::DisplayObjectPtr startButton;
  engine::DisplayObjectPtr stopButton;
  engine::DisplayObjectPtr closeButton;
  std::shared_ptr<engine::PhysicsBody> body;

 private:
  engine::DisplayObjectPtr picture(const char* name, double x, double y, const char* value = nullptr);
  void brake();
  void rest();
  /// Cancels a pending brake and stops the world the wheel started.
  void stopWorld();

  engine::TimerHandle brake_;
  /// The world's scale before the wheel set its own, given back on remove.
  double engineScale_ = 30;
};

}  // namespace velmora::game
