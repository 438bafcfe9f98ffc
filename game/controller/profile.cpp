#include "game/controller/profile.h"

#include "game/controller/playerInfo.h"
#include "game/model/progress_model.h"
#include "game/module/library.h"
#include "game/module/platform.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/view/profile_view.h"

#include <velmora/engine/alert.h>

#include <algorithm>

namespace velmora::game {

EventObject& ProfileScene::view() { return profile_view(); }
const char* ProfileScene::tapEvent() const { return ProfileView::tapEvent; }
void ProfileScene::build() { profile_view().create(); }
void ProfileScene::destroyView() { profile_view().destroy(); }

bool ProfileScene::ownTap(const std::string& value) {
  if (value != "transfer") return false;
  if (asking_) return true;
  asking_ = true;
  showModal();
  progress_model().issueCode([this](const ProgressModel::Outcome& outcome) {
    asking_ = false;
    hideModal();
    if (outcome.ok) {
      profile_view().showCode(toText(field(outcome.answer, "code")),
                              static_cast<std::int64_t>(toNumber(field(outcome.answer, "expires_at")).value_or(Json(0)).get<double>()));
      return;
    }
    if (outcome.message.empty()) return;  // the request layer has said "通信错误"
    engine::AlertDef alert;
    alert.title = "数据继承";
    alert.message = outcome.message;
    alert.buttons = {"OK"};
    alerts().showAlert(std::move(alert));
  });
  return true;
}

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
