/*
 * Builds one group from a full-screen black filter and a launch picture chosen by screen height,
 * and later fades it away. The group pointer doubles as the sign that the view is up.
 */
#include "game/view/start_view.h"

#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/device.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

StartView& start_view() { return package::loaded<StartView>(); }

engine::GroupPtr StartView::create(const engine::GroupPtr& parent) {
  if (group) return group;
  const MainConfig& config = mainConfig();
  group = display().newGroup(parent);
  group->name = "start_view";
  createBlackFilter(0, 0, config._W, config._H, group, engine::Color{0, 0, 0, 255});
  std::string picture = config._H >= 1136 ? "Default-568h@2x.png" : "Default@2x.png";
  double top = device().isAndroid() ? config._SH : 0;
  newImage(group, picture, BaseFolder::Resource, 0, top);
  return group;
}

void StartView::destroy() {
  if (!group) return;
  engine::GroupPtr leaving = group;
  // Cleared before the fade starts: a second destroy() then returns early, and a create() during
  // the fade builds a new group instead of returning the leaving one.
  group.reset();
  engine::TransitionDef fade;
  fade.time = 200;
  fade.alpha = 0.0;
  fade.onComplete = [](const engine::DisplayObjectPtr& object) { object->removeSelf(); };
  transitions().to(leaving, std::move(fade));
}

}  // namespace velmora::game
