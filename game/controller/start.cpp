#include "game/controller/start.h"

#include "game/controller/director.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/plugin/inAppBilling/transaction.h"
#include "game/plugin/share.h"
#include "game/view/start_view.h"

namespace velmora::game {

StartScene::StartScene() {
  // Loading the module creates the director and the meter the rest of the game shares.
  director();
  strength();
  sessionListener_ = makeListener([this](const Event& event) { sessionReady(event); });
}

void StartScene::willEnter(const engine::SceneEvent&) {
  user_model().addEventListener(sessionListener_);
  movedOn_ = false;
  start_view().create(scene ? scene->view() : nullptr);
  if (!existsDirectory(std::string(transaction::dir))) createDirectory(std::string(transaction::dir));

  Json uid;
  Json token;
  if (std::optional<std::string> text = readText(mainConfig().userInfoDataFile)) {
    if (std::optional<Json> userData = json::decode(*text); userData && userData->is_object()) {
      uid = field(*userData, "uid");
      token = field(*userData, "token");
    }
  }
  playerInfo().init();
  strength().init();
  share().check();
  if (!uid.is_null() && !token.is_null()) {
    user_model().init(uid, token);
  } else {
    showModal();
    user_model().registerUser();
  }
}

void StartScene::sessionReady(const Event& event) {
  if (!event.is("user_model-initListener")) return;
  hideModal();
  director().init();
  transaction::check();
  int limit = gameConfig().storyLimit(director().getStage());
  strength().limit = limit;
  playerInfoData()["strength_limit"] = limit;
  if (movedOn_) return;
  movedOn_ = true;
  sceneflow().gotoScene("Controller.screen", SceneFlowOptions{Json::object(), 0});
}

void StartScene::exit(const engine::SceneEvent&) {
  start_view().destroy();
  user_model().removeEventListener(sessionListener_);
}

}  // namespace velmora::game
