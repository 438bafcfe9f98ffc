/*
 * Steps a headless physics world and checks how bodies drive the display objects they are attached
 * to: torque, speed and rotation, position under gravity, and the effect of stopping the world.
 */
#include <gtest/gtest.h>

#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

TEST(PhysicsTest, one_step_torques_spin_brake_to_four_ninths_and_stop_a_wheel) {
  Headless h;
  Physics& physics = h.platform().physics();
  // Without gravity only the torques act, so the wheel stays in place and its speed can be
  // compared exactly.
  physics.setGravity(0, 0);
  physics.start();
  auto wheel = h.platform().display().newRect(nullptr, 320, 558, 400, 400);
  auto body = physics.addBody(wheel, {.density = 1, .friction = 0.3, .bounce = 1});

  body->applyTorque(-10800000);
  h.advanceFrames(2);
  const double spin = body->angularVelocity();
  EXPECT_LT(spin, 0) << "a negative torque turns anticlockwise";
  h.advance(1000);
  EXPECT_DOUBLE_EQ(body->angularVelocity(), spin) << "no damping: a steady speed";
  EXPECT_LT(wheel->rotation, -360) << "rotation accumulates without wrapping";
  EXPECT_DOUBLE_EQ(wheel->rotation, body->rotation());

  // Torque acts for one step, so the speed follows the sum of the torques: -10.8M + 6M = -4.8M,
  // and 4.8 / 10.8 = 4/9. The next 4.8M brings the sum to zero.
  body->applyTorque(6000000);
  h.advanceFrames(1);
  EXPECT_NEAR(body->angularVelocity() / spin, 4.0 / 9.0, 1e-4);
  body->applyTorque(4800000);
  h.advanceFrames(1);
  EXPECT_NEAR(body->angularVelocity(), 0, std::fabs(spin) * 1e-4);
  const double rest = wheel->rotation;
  h.advance(500);
  EXPECT_NEAR(wheel->rotation, rest, 0.05);
  EXPECT_NEAR(wheel->x, 320, 0.01) << "the wheel turns in place";
}

TEST(PhysicsTest, set_rotation_turns_a_body_at_once_and_keeps_its_speed) {
  Headless h;
  Physics& physics = h.platform().physics();
  physics.setGravity(0, 0);
  physics.setScale(27);
  physics.start();
  auto wheel = h.platform().display().newRect(nullptr, 320, 558, 500, 500);
  auto body = physics.addBody(wheel);
  body->setAngularVelocity(-90);
  // Sets an angle beyond a full turn, which must be kept as it is. One second at -90 degrees per
  // second then gives -405 - 90 = -495.
  body->setRotation(-405);
  EXPECT_NEAR(body->rotation(), -405, 1e-3);
  h.advance(1000);
  EXPECT_NEAR(wheel->rotation, -495, 0.05) << "from where it was set, at its speed";
  EXPECT_NEAR(wheel->x, 320, 0.01);
  EXPECT_EQ(physics.scale(), 27);
}

TEST(PhysicsTest, a_stopped_world_leaves_objects_alone_and_gravity_pulls_down) {
  Headless h;
  Physics& physics = h.platform().physics();
  physics.start();
  auto ball = h.platform().display().newCircle(nullptr, 100, 100, 10);
  physics.addBody(ball, {.radius = 10.0});
  h.advance(500);
  // Screen y grows downwards, so falling means a larger y.
  EXPECT_GT(ball->y, 100);
  physics.stop();
  const double y = ball->y;
  h.advance(500);
  EXPECT_EQ(ball->y, y);
}

}  // namespace
}  // namespace velmora::engine
