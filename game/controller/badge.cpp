/*
 * Builds a badge as one group, with the circle or picture centred on the group's origin and the
 * number added after it, so the digits lie on top.
 */
#include "game/controller/badge.h"

#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"

namespace velmora::game {

Badge::Badge(const BadgeOptions& options) {
  group = display().newGroup(options.group);
  if (options.image) {
    engine::DisplayObjectPtr picture = newImage(group, *options.image);
    picture->anchorX = 0.5;
    picture->anchorY = 0.5;
    picture->x = 0;
    picture->y = 0;
  } else {
    // Drawn large and scaled down, as the game does, for a smooth edge.
    auto circle = display().newCircle(group, 0, 0, 1500);
    // 1500 x 0.01 gives a radius of 15 in the group's units.
    circle->xScale = 0.01;
    circle->yScale = 0.01;
    circle->fill = engine::Color{216, 40, 60, 255};
  }
  number = newNumberImage(group, options.str, mainConfig().ImgDir + "badge", options.x, options.y);
}

void Badge::text(const Json& value) { number->text(value); }

std::shared_ptr<Badge> newBadgeImage(const BadgeOptions& options) { return std::make_shared<Badge>(options); }

}  // namespace velmora::game
