#include "game/controller/review.h"

#include "game/controller/sound.h"
#include "game/module/btn.h"
#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/transition.h>
#include <velmora/engine/wall_clock.h>

namespace velmora::game {

Review& review() { return package::loaded<Review>(); }

bool StorePageVisit::returned(const engine::SystemEvent& event) {
  if (event.type == engine::SystemEventType::applicationSuspend) {
    suspendedAt_ = wallClock().time();
    return false;
  }
  if (event.type != engine::SystemEventType::applicationResume) return false;
  if (!opened_ || !suspendedAt_ || wallClock().time() - *suspendedAt_ <= awaySeconds) return false;
  opened_ = false;
  suspendedAt_.reset();
  return true;
}

double Review::closeX() { return mainConfig()._W / 2 - 80; }
double Review::closeY(double pictureHeight) { return -pictureHeight / 2 - 80; }

Review::~Review() {
  if (group && hasPlatform()) group->removeSelf();
}

std::string Review::pictureUrl() const { return mainConfig().urlBase + picturePath; }

void Review::prepare(std::function<void()> callback) {
  if (!prepared) {
    // Creating the picture starts its download into the cache; the placeholder is not needed.
    ImageOptions request;
    request.image = pictureUrl();
    newImage(request)->removeSelf();
    prepared = true;
  }
  if (callback) callback();
}

void Review::show() {
  if (group) return;
  const MainConfig& config = mainConfig();
  // Walls hidden show nothing and download nothing: the later `prepare` still has it to do.
  if (config.isDeveloped) return;
  // Not prepared: the picture made below is what starts the download (one request, not two).
  prepared = true;
  const double W = config._W;
  const double H = config._H;

  group = display().newGroup();
  group->name = "review";
  auto swallow = [](const engine::TouchEvent&) { return true; };
  std::shared_ptr<engine::Rect> shade = display().newRect(group, W / 2, H / 2, W, H);
  shade->fill = engine::Color{0, 0, 0, 200};
  shade->name = "review-veil";
  shade->addEventListener("tap", swallow);
  shade->addEventListener("touch", swallow);
  veil = shade;
  transitions().from(veil, engine::TransitionDef{.time = growMs, .alpha = 0.0});

  body = display().newGroup(group);
  body->x = W / 2;
  body->y = H / 2;

  // Asked for at the screen's top-left and then moved to the centre: a picture that arrives later
  // is centred on its moved placeholder, one already cached is centred here.
  std::weak_ptr<engine::Group> shown = group;
  ImageOptions request;
  request.group = body;
  request.image = pictureUrl();
  request.x = -W / 2;
  request.y = -H / 2;
  request.onComplete = [this, shown] {
    if (shown.lock() == group) pictureArrived();
  };
  picture = newImage(request);
  picture->name = "review-picture";
  picture->anchorX = 0.5;
  picture->anchorY = 0.5;
  picture->x = 0;
  picture->y = 0;
  if (picture->kind() != engine::ObjectKind::image) {
    // Still downloading: a spinner keeps the picture's place until it arrives.
    std::shared_ptr<engine::Spinner> spinner = display().newSpinner(body, 0, 0, 100, 100);
    spinner->start();
    loading = spinner;
  }

  PushImageOptions button;
  button.image = config.ImgDir + "ads/close.png";
  button.focusX = closeX();
  button.focusY = closeY(nominalHeight);
  button.group = body;
  button.value = "close";
  PushImage close = newPushImage(button);
  close.group->name = "review-close";
  closeButton = close.group;
  close.touchArea->addEventListener("tap", [this, shown](const engine::TouchEvent&) {
    if (shown.lock() == group) tapped("close");
    return true;
  });

  std::shared_ptr<engine::Rect> area = display().newRect(body, 0, 0, W - 100, 120);
  area->alpha = config.HitTestAlha / 255.0;
  area->isHitTestable = true;
  area->value = "review";
  area->name = "review-area";
  area->addEventListener("tap", [this, shown](const engine::TouchEvent&) {
    if (shown.lock() == group) tapped("review");
    return true;
  });
  reviewArea = area;
  layout();
  // The back key closes the prompt as its close button does.
  sceneflow().pushBack(group, [this, shown] {
    if (shown.lock() == group) tapped("close");
  });

  engine::TransitionDef grow{.time = growMs, .xScale = 1.0, .yScale = 1.0, .easing = engine::Easing::outBack};
  body->xScale = 0.1;
  body->yScale = 0.1;
  grow.onComplete = [this, shown](const engine::DisplayObjectPtr&) {
    if (shown.lock() == group) dispatchEvent(Event{"review-show"});
  };
  transitions().to(body, std::move(grow));
}

void Review::pictureArrived() {
  if (loading) loading->removeSelf();
  loading = nullptr;
  layout();
}

// The close button sits 80 above the picture's top edge at x = W - 80, the store area's centre 80
// above its bottom edge; both follow the picture's real size once it is known.
void Review::layout() {
  if (!body) return;
  double height = nominalHeight;
  if (picture && picture->height > 0) {
    height = picture->height;
  } else if (auto holder = std::dynamic_pointer_cast<engine::Group>(picture); holder && holder->numChildren() > 0) {
    height = holder->child(0)->height;
  }
  // The button was built centred for the nominal height; its group moves it from there.
  if (closeButton) closeButton->y = closeY(height) - closeY(nominalHeight);
  if (reviewArea) reviewArea->y = height / 2 - 80;
}

void Review::tapped(const std::string& value) {
  sound().play("push");
  dispatchEvent(Event{"review-tapEventListener", Json{{"value", value}}});
}

bool Review::remove() {
  if (!group) return true;
  engine::GroupPtr leaving = group;
  group = nullptr;
  veil = nullptr;
  body = nullptr;
  picture = nullptr;
  closeButton = nullptr;
  reviewArea = nullptr;
  loading = nullptr;
  dispatchEvent(Event{"review-remove"});
  transitions().cancel(leaving);
  engine::TransitionDef fade{.time = fadeMs, .alpha = 0.0, .easing = engine::Easing::inBack};
  fade.onComplete = [](const engine::DisplayObjectPtr& object) { object->removeSelf(); };
  transitions().to(leaving, std::move(fade));
  return true;
}

}  // namespace velmora::game
