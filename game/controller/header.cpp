/*
 * Builds the header bar, keeps its strength reading current and turns taps into events. show draws
 * the pieces into a fresh group, hooks a listener to the strength meter, reads the value once and
 * then centres the group's anchor; hide unhooks the listener and removes the group. Taps don't
 * call back into the bar: tapAnnouncer sends them to the shared Header object.
 */
#include "game/controller/header.h"

#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/sound.h"
#include "game/controller/status.h"
#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

namespace velmora::game {

Header& header() { return package::loaded<Header>(); }

std::shared_ptr<HeaderBar> newHeader() { return std::make_shared<HeaderBar>(); }

// contentBounds is in screen coordinates, so the corner is converted to the parent's before it
// serves as x and y. Bounds of 0 to 640 by 0 to 113 under an unshifted, unscaled parent give x 320
// and y 56.5. Call it once the children are in place.
void anchorInPlace(const engine::GroupPtr& group) {
  engine::Bounds bounds = group->contentBounds();
  engine::Point origin = group->parent() ? group->parent()->contentToLocal({bounds.xMin, bounds.yMin})
                                         : engine::Point{bounds.xMin, bounds.yMin};
  group->anchorChildren = true;
  group->anchorX = 0.5;
  group->anchorY = 0.5;
  group->x = origin.x + bounds.width() / 2;
  group->y = origin.y + bounds.height() / 2;
}

// The listener holds module by reference, so module must outlive the control it is attached to.
engine::TouchListener tapAnnouncer(EventObject& module, const std::string& eventName, std::string sound) {
  return [&module, eventName, sound](const engine::TouchEvent& event) {
    game::sound().play(sound);
    Event tapped(eventName, Json{{"value", event.target ? event.target->value : std::string()}});
    tapped.target = event.target;
    module.dispatchEvent(tapped);
    return true;
  };
}

// The listener captures this, so it must leave the meter before the bar is gone.
HeaderBar::~HeaderBar() {
  if (meterListener_) strength().removeEventListener(meterListener_);
}

engine::GroupPtr HeaderBar::show(bool withButtons, const engine::GroupPtr& parent) {
  const MainConfig& config = mainConfig();
  group = display().newGroup(parent);
  std::shared_ptr<engine::Rect> extent = display().newRect(group, config._W / 2, height / 2, config._W, height);
  extent->alpha = 0;
  extent->name = "header";

  StatusOptions options;
  options.group = group;
  status = game::status().newStatus(options);
  status->x = 150;
  status->y = 90;

  buttons = display().newGroup(group);
  engine::DisplayObjectPtr plate = newImage(buttons, config.ImgDir + "play/option_btn.png");
  plate->x = config._W - 10 - plate->width;
  plate->y = 68 - plate->height / 2;
  for (auto [value, x, sound] : {std::tuple{"shop", config._W - 175, "push"}, {"photo", config._W - 60, "capture"}}) {
    std::shared_ptr<engine::Rect> area = display().newRect(buttons, x, 68, 100, 100);
    area->alpha = 0;
    area->isHitTestable = true;
    area->value = value;
    area->addEventListener("tap", tapAnnouncer(game::header(), "header-tapEventListener", sound));
  }

  // One listener is made and reused, so hide can hand the meter the same one.
  if (!meterListener_) {
    meterListener_ = makeListener([this](const Event& event) {
      if (event.is("strength-update-finish") || event.is("strength-over-finish")) reloadPoint();
    });
  }
  strength().addEventListener(meterListener_);
  reloadPoint();
  // Dropped before anchoring, so the anchor is computed from what stays.
  if (!withButtons) removeBtn();
  anchorInPlace(group);
  return group;
}

void HeaderBar::hide() {
  if (meterListener_) strength().removeEventListener(meterListener_);
  if (group) group->removeSelf();
  group = nullptr;
}

// A missing or non-numeric strength shows as 0.
void HeaderBar::reloadPoint() {
  if (!status) return;
  game::status().reload(toNumber(field(playerInfoData(), "strength")).value_or(Json(0)));
}

void HeaderBar::removeBtn() {
  if (buttons) buttons->removeSelf();
  buttons = nullptr;
}

}  // namespace velmora::game
