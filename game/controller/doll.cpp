/*
 * Builds a two-frame icon sprite and swaps its frames on a timer. `newDoll` settles which icon to
 * show, places both pictures on the same spot and hides the second; `activate` schedules the swap
 * and `deactivate` cancels or reverses it.
 */
#include "game/controller/doll.h"

#include "game/model/doll_model.h"
#include "game/module/display.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/module/stringutil.h"

#include <velmora/engine/transition.h>

namespace velmora::game {

int iconId(const Json& record) { return static_cast<int>(recordValue(record, "id", 1)); }

namespace {

engine::DisplayObjectPtr frame(const engine::GroupPtr& group, const std::string& path) {
  engine::DisplayObjectPtr picture = newImage(group, path);
  // Centre anchors at the group's origin make the two frames overlap, so the swap does not shift
  // the icon.
  picture->anchorX = 0.5;
  picture->anchorY = 0.5;
  picture->x = 0;
  picture->y = 0;
  return picture;
}

}  // namespace

std::shared_ptr<Doll> newDoll(const DollOptions& options) {
  auto doll = std::make_shared<Doll>();
  Json icon;
  // The first option given wins: a fixed id, then a minimum rarity, then a ready record, and
  // otherwise a free draw.
  if (options.static_) {
    icon = doll_model().gachaConfirmIcon(*options.static_);
  } else if (options.rarity) {
    icon = doll_model().gachaConfirmRarity(*options.rarity);
  } else if (!options.data.is_null()) {
    icon = options.data;
  } else {
    icon = doll_model().gacha();
  }
  if (!icon.is_object()) icon = Json{{"id", 1}};
  doll->key = options.key.value_or(stringRandom(7, "%l%d"));
  doll->params = icon;
  doll->params["key"] = doll->key;
  doll->term = static_cast<int>(random::between(400, 600));

  const std::string folder = mainConfig().ImgDir + "doll/" + std::to_string(iconId(icon)) + "/";
  doll->group = display().newGroup(options.parent);
  doll->avatar1 = frame(doll->group, folder + "1.png");
  doll->avatar2 = frame(doll->group, folder + "2.png");
  // A missing second picture yields an object that is not an image; it is removed so that the
  // first picture can serve twice.
  if (doll->avatar2->kind() != engine::ObjectKind::image) {
    doll->avatar2->removeSelf();
    doll->avatar2 = frame(doll->group, folder + "1.png");
  }
  doll->avatar2->isVisible = false;
  return doll;
}

void Doll::activate() {
  // The frame change waits on a transition tagged with the key, so deactivate also stops a change
  // that has not happened yet.
  engine::DisplayObjectPtr closed = avatar1;
  engine::DisplayObjectPtr opened = avatar2;
  engine::TransitionDef def;
  def.time = term;
  def.delay = 500;
  // The target is the current alpha, so nothing fades; the transition only provides the delayed
  // `onStart`.
  def.alpha = closed->alpha;
  def.tag = key;
  def.onStart = [closed, opened](const engine::DisplayObjectPtr&) {
    closed->isVisible = false;
    opened->isVisible = true;
  };
  transitions().to(closed, def);
}

void Doll::deactivate() {
  // Cancelled before the frames are reset, or a waiting swap could still open the icon.
  transitions().cancel(key);
  avatar1->isVisible = true;
  avatar2->isVisible = false;
}

}  // namespace velmora::game
