/*
 * Runs a prize wheel as a physics body turned by torque alone. show() starts the world and builds
 * the overlay, and button taps are only announced as events, so play() and stop() must be called
 * from outside. After stop(), two random delays lead through brake() to rest(), which publishes
 * the prize for the final angle. The flags spinning and stopped tell idle (false, true), turning
 * (true, true) and braking (true, false) apart.
 */
#include "game/module/roulette/roulette.h"

#include "game/controller/sound.h"
#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/module/roulette/roulette_model.h"

#include <velmora/engine/input.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/scene.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

Roulette& roulette() { return package::loaded<Roulette>(); }

std::unique_ptr<RouletteWheel> Roulette::create() { return std::make_unique<RouletteWheel>(); }

namespace {

engine::Physics& physics() { return platform().physics(); }

bool swallow(const engine::TouchEvent&) { return true; }

// A button's tap goes no further than the module's announcement.
bool announce(const engine::TouchEvent& event) {
  // The value is the one picture() gave the button, such as "play"; a tap without a target is
  // announced with an empty value.
  roulette().dispatchEvent(Event("roulette-tapEventListener", Json{{"value", event.target ? event.target->value : ""}}));
  return true;
}

}  // namespace

RouletteWheel::~RouletteWheel() {
  // Without a platform, the timer and physics calls in stopWorld() would be fatal.
  if (!hasPlatform()) return;
  stopWorld();
}

// Also called again by the destructor after remove(); the empty body then keeps the world from
// being stopped and rescaled twice.
void RouletteWheel::stopWorld() {
  // The pending timer holds a bare this, and brake() and rest() use the body unchecked, so it must
  // be cancelled before either goes away.
  timers().cancel(brake_);
  if (!body) return;
  body.reset();
  physics().stop();
  physics().setScale(engineScale_);
}

// Passing a value makes the picture a button: taps are announced and touches stop there. Without
// one it is plain decoration.
engine::DisplayObjectPtr RouletteWheel::picture(const char* name, double x, double y, const char* value) {
  engine::DisplayObjectPtr image = newImage(group, std::string(Roulette::imageDir) + name);
  image->anchorX = 0.5;
  image->anchorY = 0.5;
  image->x = x;
  image->y = y;
  if (value) {
    image->value = value;
    image->addEventListener("tap", announce);
    image->addEventListener("touch", swallow);
  }
  return image;
}

engine::GroupPtr RouletteWheel::show(const engine::GroupPtr& parent) {
  // A second call returns the existing view and ignores the parent, so the world is not started
  // twice.
  if (view) return view;
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  engine::Physics& world = physics();
  // Read before the wheel's own scale is set, so stopWorld() can give the engine its former one
  // back.
  engineScale_ = world.scale();
  world.setScale(Roulette::scale);
  // Without gravity the wheel stays in place and only the applied torques change its motion.
  world.setGravity(0, 0);
  world.start();

  view = display().newGroup(parent);
  view->name = "roulette";
  filter = display().newRect(view, W / 2, H / 2, W, H);
  filter->name = "roulette_filter";
  filter->fill = engine::Color{0, 0, 0, 255};
  filter->alpha = 0;
  filter->addEventListener("tap", swallow);
  filter->addEventListener("touch", swallow);
  transitions().to(filter, engine::TransitionDef{.time = 200, .alpha = 0.8});

  // The group sits at the screen centre so that it grows around it.
  group = display().newGroup(view);
  group->name = "roulette_group";
  group->x = W / 2;
  group->y = H / 2;
  popup = picture("popup.png", 0, 0);
  wheel = picture("wheel.png", 0, -10);
  wheel->name = "roulette_wheel";
  body = world.addBody(wheel, engine::BodyDef{.type = engine::BodyType::dynamicBody, .density = 1, .friction = 0.3, .bounce = 1});
  // Centred on the wheel's upper edge: a wheel 400 high at y -10 puts the pointer at -210.
  pointer = picture("pointer.png", wheel->x, wheel->y - wheel->height / 2);
  startButton = picture("start.png", 0, H / 2 - 220, "play");
  // Shares the start button's place; play() and rest() swap which of the two is visible.
  stopButton = picture("stop.png", 0, H / 2 - 220, "stop");
  stopButton->isVisible = false;
  closeButton = picture("close.png", 0, H / 2 - 80, "back");
  growIn(group);
  return view;
}

// The body's angle counts while it exists; after stopWorld() the picture's own rotation is used,
// and 0 before show().
double RouletteWheel::rotation() const { return body ? body->rotation() : (wheel ? wheel->rotation : 0); }

bool RouletteWheel::play() {
  // Accepted only when idle, so repeated taps cannot add torque to a turning wheel. The result is
  // true either way.
  if (spinning || !stopped || !body) return true;
  spinning = true;
  body->applyTorque(Roulette::spinTorque);
  startButton->isVisible = false;
  stopButton->isVisible = true;
  return true;
}

bool RouletteWheel::stop() {
  if (!spinning || !stopped || !body) return true;
  // Set before the timer starts, so another tap while braking cannot schedule a second brake.
  stopped = false;
  const int d1 = static_cast<int>(random::between(Roulette::minDelayMs, Roulette::maxDelayMs));
  brake_ = timers().performWithDelay(d1, [this](const engine::TimerEvent&) { brake(); });
  return true;
}

void RouletteWheel::brake() {
  body->applyTorque(Roulette::firstBrakeTorque);
  // The same delay goes to the sound and to the timer, so both get the same time until rest().
  const int d2 = static_cast<int>(random::between(Roulette::minDelayMs, Roulette::maxDelayMs));
  sound().stop_roulette(d2);
  // Replaces the handle of the timer that has just fired, so stopWorld() cancels whichever stage
  // is pending.
  brake_ = timers().performWithDelay(d2, [this](const engine::TimerEvent&) { rest(); });
}

// The last brake takes the wheel's speed to nothing during the coming step, which integrates the
// speed before the angle: the angle read now is the one the wheel comes to rest at.
void RouletteWheel::rest() {
  body->applyTorque(Roulette::secondBrakeTorque);
  spinning = false;
  stopped = true;
  startButton->isVisible = true;
  stopButton->isVisible = false;
  RouletteModel& model = roulette_model();
  Json prize = model.get(body->rotation());
  model.publish(prize);
}

// Leaving in the middle of a spin cancels the pending brake, so no prize is published. If there is
// no view, or it was already removed, only the world and the flags are reset.
void RouletteWheel::remove() {
  stopWorld();
  spinning = false;
  stopped = true;
  if (!view || view->isRemoved()) return;
  // The overlay's own view goes at once; the wheel fades out above the scene it leaves.
  scenes().layer()->insert(view);
  engine::GroupPtr fading = view;
  transitions().to(fading, engine::TransitionDef{.time = 300,
                                                 .alpha = 0.0,
                                                 .onComplete = [](const engine::DisplayObjectPtr& object) { object->removeSelf(); }});
}

}  // namespace velmora::game
