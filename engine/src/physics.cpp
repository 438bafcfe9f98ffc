/*
 * Simulates display objects with Box2D and copies the results back to them. Box2D works in metres
 * and radians, the objects in their own units and degrees, so positions pass through scale_ and
 * angles through radToDeg in both directions. start() creates the world, addBody() ties an object
 * to a body, and update() advances in fixed steps before writing positions and rotations back.
 */
#include "velmora/engine/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velmora/engine/fatal.h"

namespace velmora::engine {
namespace {

// A fixed step keeps the simulation independent of the frame rate.
constexpr double stepMs = 1000.0 / 60.0;
constexpr double radToDeg = 180.0 / std::numbers::pi;

class Body final : public PhysicsBody {
 public:
  // Starting from the body's own position means a body that never moves never overwrites its
  // object's coordinates.
  Body(b2Body* body, DisplayObjectPtr object) : body_(body), object_(std::move(object)), written_(body->GetPosition()) {}
  // The true here and below wakes a sleeping body, which would otherwise ignore the torque.
  void applyTorque(double torque) override { body_->ApplyTorque(static_cast<float>(torque), true); }
  void applyAngularImpulse(double impulse) override { body_->ApplyAngularImpulse(static_cast<float>(impulse), true); }
  double angularVelocity() const override { return body_->GetAngularVelocity() * radToDeg; }
  void setAngularVelocity(double dps) override { body_->SetAngularVelocity(static_cast<float>(dps / radToDeg)); }
  double rotation() const override { return body_->GetAngle() * radToDeg; }
  void setRotation(double degrees) override {
    body_->SetTransform(body_->GetPosition(), static_cast<float>(degrees / radToDeg));
  }
  double mass() const override { return body_->GetMass(); }
  const DisplayObjectPtr& object() const override { return object_; }
  b2Body* body() const { return body_; }
  /// Writes the position back only when the body moved, so an object turning in place keeps
  /// its exact coordinates instead of their single-precision round trip.
  bool moved() {
    const b2Vec2 p = body_->GetPosition();
    if (p == written_) return false;
    written_ = p;
    return true;
  }

 private:
  // Owned by the b2World, not by this handle, so it is valid only while the body exists in that
  // world.
  b2Body* body_;
  DisplayObjectPtr object_;
  // The position as of the last write-back, in Box2D units.
  b2Vec2 written_;
};

}  // namespace

struct Physics::World {
  b2World world;
  std::vector<std::shared_ptr<Body>> bodies;
  double lastStepMs = 0;
  bool paused = false;
  explicit World(b2Vec2 gravity) : world(gravity) {}
};

Physics::Physics() = default;
Physics::~Physics() = default;

// Replaces any earlier world along with its bodies. Time counts from the last update, so nothing
// that passed before is simulated.
void Physics::start() {
  world_ = std::make_unique<World>(b2Vec2(static_cast<float>(gravityX_), static_cast<float>(gravityY_)));
  world_->lastStepMs = now_;
}

void Physics::stop() { world_.reset(); }

bool Physics::isRunning() const { return world_ && !world_->paused; }

void Physics::pause() {
  if (world_) world_->paused = true;
}

void Physics::resume() {
  if (world_ && world_->paused) {
    world_->paused = false;
    // Skips the time spent paused; otherwise the next update would catch up on all of it at once.
    world_->lastStepMs = now_;
  }
}

// The values are kept without a world too, for the next start().
void Physics::setGravity(double gx, double gy) {
  gravityX_ = gx;
  gravityY_ = gy;
  if (world_) world_->world.SetGravity(b2Vec2(static_cast<float>(gx), static_cast<float>(gy)));
}

void Physics::setScale(double s) {
  // Lengths are divided by scale_, so zero and negative values are ignored.
  if (s > 0) scale_ = s;
}

// Takes the starting position and angle from the object. A radius in def gives a circle, otherwise
// the object's width and height give a box. Needs a world, so start() must come first.
std::shared_ptr<PhysicsBody> Physics::addBody(const DisplayObjectPtr& object, const BodyDef& def) {
  if (!world_) fatal("physics: addBody before start");
  if (!object) fatal("physics: addBody without an object");
  b2BodyDef bd;
  bd.type = def.type == BodyType::staticBody ? b2_staticBody : def.type == BodyType::kinematicBody ? b2_kinematicBody : b2_dynamicBody;
  bd.position.Set(static_cast<float>(object->x / scale_), static_cast<float>(object->y / scale_));
  bd.angle = static_cast<float>(object->rotation / radToDeg);
  bd.linearDamping = static_cast<float>(def.linearDamping);
  bd.angularDamping = static_cast<float>(def.angularDamping);
  b2Body* body = world_->world.CreateBody(&bd);
  b2FixtureDef fd;
  b2PolygonShape box;
  b2CircleShape circle;
  if (def.radius) {
    circle.m_radius = static_cast<float>(*def.radius / scale_);
    fd.shape = &circle;
  } else {
    // SetAsBox takes half extents: a width of 60 at scale 30 gives 1. Sizes below 1 count as 1, so
    // an empty object still has a body with some area.
    box.SetAsBox(static_cast<float>(std::max(1.0, object->width) / 2 / scale_),
                 static_cast<float>(std::max(1.0, object->height) / 2 / scale_));
    fd.shape = &box;
  }
  fd.density = static_cast<float>(def.density);
  fd.friction = static_cast<float>(def.friction);
  fd.restitution = static_cast<float>(def.bounce);
  // Box2D clones the shape, so the local box and circle may go out of scope.
  body->CreateFixture(&fd);
  auto handle = std::make_shared<Body>(body, object);
  world_->bodies.push_back(handle);
  return handle;
}

// A body that is not in the current world's list, such as one already removed, is ignored.
void Physics::removeBody(const std::shared_ptr<PhysicsBody>& body) {
  if (!world_ || !body) return;
  auto& list = world_->bodies;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.get() == body.get(); });
  if (it == list.end()) return;
  world_->world.DestroyBody((*it)->body());
  list.erase(it);
}

void Physics::update(double nowMs) {
  // Recorded even while stopped or paused, because start() and resume() count from it.
  now_ = nowMs;
  if (!world_ || world_->paused) return;
  // Runs as many whole steps as fit and leaves the rest for later: from 0 to 40 ms gives two
  // steps, with about 6.7 ms carried over. The small tolerance keeps rounding in the summed steps
  // from delaying one that is exactly due.
  while (world_->lastStepMs + stepMs <= nowMs + 1e-9) {
    world_->world.Step(static_cast<float>(stepMs / 1000.0), 8, 3);
    world_->lastStepMs += stepMs;
  }
  for (const auto& b : world_->bodies) {
    const DisplayObjectPtr& o = b->object();
    // The body stays in the world until removeBody(), but a removed object is no longer written
    // to.
    if (o->isRemoved()) continue;
    if (b->moved()) {
      const b2Vec2 p = b->body()->GetPosition();
      o->x = p.x * scale_;
      o->y = p.y * scale_;
    }
    // Written on each update, unlike the position, so a rotation set directly on the object is
    // overwritten; setRotation on the body is the way to turn it.
    o->rotation = b->rotation();
  }
}

}  // namespace velmora::engine
