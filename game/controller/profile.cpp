/*
 * Plugs the profile view into the detail overlay and picks the banner for sharing by the player's
 * story phase.
 */
#include "game/controller/profile.h"

#include "game/controller/playerInfo.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/view/profile_view.h"

#include <algorithm>

namespace velmora::game {

EventObject& ProfileScene::view() { return profile_view(); }
const char* ProfileScene::tapEvent() const { return ProfileView::tapEvent; }
void ProfileScene::build() { profile_view().create(); }
void ProfileScene::destroyView() { profile_view().destroy(); }

ShareOptions ProfileScene::makeShareOptions() {
  ShareOptions options = baseShareOptions("profile");
  const std::vector<int>& banners = gameConfig().avatar_array;
  int stage = static_cast<int>(playerInfo().integer("storyPhase", 1));
  // The empty list is ruled out first, because clamp needs an upper bound not below 0. With 5
  // banners, phase 9 takes index 4, the last.
  int banner = banners.empty() ? stage : banners[static_cast<std::size_t>(std::clamp(stage, 0, static_cast<int>(banners.size()) - 1))];
  options.image = mainConfig().ImgDir + "share/banner/" + std::to_string(banner) + ".jpg";
  return options;
}

}  // namespace velmora::game
