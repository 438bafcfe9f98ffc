#include "game/controller/start.h"

#include "game/controller/director.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/plugin/inAppBilling/transaction.h"
#include "game/plugin/share.h"
#include "game/view/start_view.h"

#include <velmora/engine/storage.h>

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
  // A launch after a crash clears the half-made copies of the writes the crash cut short.
  storage().sweepInterruptedWrites();
  storage().sweepInterruptedWrites(std::string(transaction::dir));

  uid_ = Json();
  token_ = Json();
  // A damaged cache falls back to its previous good copy; only without one is a new account made.
  if (std::optional<Json> userData = readDocument(mainConfig().userInfoDataFile, UserModel::hasCredentials)) {
    uid_ = field(*userData, "uid");
    token_ = field(*userData, "token");
  }
  playerInfo().init();
  strength().init();
  share().check();
  systemListener_ = runtime().addSystemListener([this](const engine::SystemEvent& event) {
    if (event.type == engine::SystemEventType::applicationResume && !movedOn_ && !waiting_) ask(registering_);
  });
  ask(uid_.is_null() || token_.is_null());
}

void StartScene::ask(bool registering) {
  waiting_ = true;
  registering_ = registering;
  if (registering) {
    showModal();
    user_model().registerUser();
  } else {
    user_model().init(uid_, token_);
  }
}

void StartScene::sessionReady(const Event& event) {
  if (event.is("user_model-failed")) {
    // "通信错误" has been closed: the player asks for another try.
    waiting_ = false;
    if (!movedOn_) ask(event["request"] == "register");
    return;
  }
  if (!event.is("user_model-initListener")) return;
  waiting_ = false;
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
  runtime().removeEventListener(systemListener_);
}

}  // namespace velmora::game
