/*
 * Draws the bottom bar and lays four invisible tap areas over it. Taps are announced on the shared
 * `Footer` object, not on the bar itself, so listeners need not know which bar is showing.
 */
#include "game/controller/footer.h"

#include "game/controller/header.h"
#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

namespace velmora::game {

Footer& footer() { return package::loaded<Footer>(); }

std::shared_ptr<FooterBar> newFooter() { return std::make_shared<FooterBar>(); }

engine::GroupPtr FooterBar::show(const engine::GroupPtr& parent) {
  const MainConfig& config = mainConfig();
  group = display().newGroup(parent);
  engine::DisplayObjectPtr picture = newImage(group, config.ImgDir + "play/footer.png");
  picture->name = "footer";
  picture->x = (config._W - picture->width) / 2;
  picture->y = config._H - picture->height;
  double quarter = config._W / 4;
  // Without its picture (a build without resources) the bar keeps the picture's shipped height.
  double height = picture->height > 0 ? picture->height : 90;
  double centreY = config._H - height / 2;
  const char* values[] = {"home", "charge", "story", "ads"};
  for (int i = 0; i < 4; ++i) {
    // Each area is centred in its quarter: a width of 640 gives centres at 80, 240, 400 and 560.
    std::shared_ptr<engine::Rect> area = display().newRect(group, quarter * (i + 0.5), centreY, quarter, height);
    area->alpha = 0;
    // Needed because an area with alpha 0 would otherwise receive no taps.
    area->isHitTestable = true;
    area->value = values[i];
    area->addEventListener("tap", tapAnnouncer(game::footer(), "footer-tapEventListener"));
  }
  return group;
}

void FooterBar::hide() {
  if (group) group->removeSelf();
  // Dropping the group makes a second `hide` do nothing.
  group = nullptr;
}

}  // namespace velmora::game
