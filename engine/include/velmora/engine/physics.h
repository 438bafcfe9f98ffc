#pragma once
/// \file
/// 2D rigid-body physics for display objects (the game uses it for the roulette wheel). A body
/// follows its display object: position and rotation are written back after every physics step.
/// The world steps at a fixed 60 Hz on the frame step, so headless runs are exactly repeatable.
/// Units: `scale` content units per metre (30, as phones' engines use); torques and impulses are
/// in the physics engine's units (kg·m²/s² and kg·m²/s); rotation accumulates without wrapping.

#include <memory>
#include <optional>
#include <vector>

#include "velmora/engine/display.h"

namespace velmora::engine {

enum class BodyType { staticBody, kinematicBody, dynamicBody };

struct BodyDef {
  BodyType type = BodyType::dynamicBody;
  double density = 1;
  double friction = 0.3;
  double bounce = 0;
  /// A circle of this radius (content units); otherwise a box of the object's width × height.
  std::optional<double> radius{};
  double linearDamping = 0;
  double angularDamping = 0;
};

/// One body; valid until removed or until the world stops.
class PhysicsBody {
 public:
  virtual ~PhysicsBody() = default;
  /// Torque applied during the next step only.
  virtual void applyTorque(double torque) = 0;
  virtual void applyAngularImpulse(double impulse) = 0;
  /// Degrees per second (negative: anticlockwise on screen).
  virtual double angularVelocity() const = 0;
  virtual void setAngularVelocity(double degreesPerSecond) = 0;
  /// Accumulated rotation in degrees.
  virtual double rotation() const = 0;
  /// Turns the body to this rotation at once (its speed is kept).
  virtual void setRotation(double degrees) = 0;
  virtual double mass() const = 0;
  virtual const DisplayObjectPtr& object() const = 0;
};

class Physics {
 public:
  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  /// Starts a new, empty world (an earlier one is stopped first).
  void start();
  /// Stops and discards the world and its bodies.
  void stop();
  bool isRunning() const;
  void pause();
  void resume();
  /// Gravity in m/s² (y down). Default (0, 9.8).
  void setGravity(double gx, double gy);
  void setScale(double contentUnitsPerMetre);
  double scale() const { return scale_; }

  /// Makes `object` a body at its current position and rotation. Fatal without a running world.
  std::shared_ptr<PhysicsBody> addBody(const DisplayObjectPtr& object, const BodyDef& def = {});
  void removeBody(const std::shared_ptr<PhysicsBody>& body);

  /// Runs every 60 Hz step that falls due by `nowMs`. Called by the frame step.
  void update(double nowMs);

 private:
  struct World;
  std::unique_ptr<World> world_;
  double gravityX_ = 0;
  double gravityY_ = 9.8;
  double scale_ = 30;
  double now_ = 0;
};

}  // namespace velmora::engine
