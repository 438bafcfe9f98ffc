#include "game/controller/start.h"

#include "game/controller/director.h"
#include "game/model/doll_model.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/progress_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/plugin/inAppBilling/transaction.h"
#include "game/plugin/share.h"
#include "game/view/start_view.h"
#include "game/view/transfer_entry_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/storage.h>

namespace velmora::game {

StartScene::StartScene() {
  // Loading the module creates the director and the meter the rest of the game shares.
  director();
  strength();
  sessionListener_ = makeListener([this](const Event& event) { sessionReady(event); });
  entryListener_ = makeListener([this](const Event& event) { onEntry(event); });
}

void StartScene::willEnter(const engine::SceneEvent&) {
  user_model().addEventListener(sessionListener_);
  movedOn_ = false;
  start_view().create(scene ? scene->view() : nullptr);
  if (!existsDirectory(std::string(transaction::dir))) createDirectory(std::string(transaction::dir));
  // A launch after a crash clears the half-made copies of the writes the crash cut short.
  storage().sweepInterruptedWrites();
  storage().sweepInterruptedWrites(std::string(transaction::dir));
  // A restore that a crash cut short is finished before anything reads the documents.
  ProgressModel::finishInterruptedRestore();

  uid_ = Json();
  token_ = Json();
  // A damaged cache falls back to its previous good copy; only without one is a new account made.
  if (std::optional<Json> userData = readDocument(mainConfig().userInfoDataFile, UserModel::hasCredentials)) {
    uid_ = field(*userData, "uid");
    token_ = field(*userData, "token");
  }
  entering_ = false;
  typed_.clear();
  transfer_entry_view().addEventListener(entryListener_);
  playerInfo().init();
  strength().init();
  // A fresh install: no session yet, or a player with nothing of their own on the server yet (no
  // snapshot taken, still in the first stage), such as one whose code entry failed last time.
  offering_ = mainConfig().offerTransfer &&
              (uid_.is_null() || token_.is_null() ||
               (!readText(ProgressModel::stateDocument) && playerInfo().integer("storyPhase", 1) <= 1 &&
                playerInfo().integer("lap", 1) <= 1));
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
  if (event.is("user_model-moved")) {
    movedAway();
    return;
  }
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
  if (offering_) {
    transfer_entry_view().offer(start_view().group);
    return;
  }
  moveOn();
}

void StartScene::moveOn() {
  if (movedOn_) return;
  movedOn_ = true;
  transfer_entry_view().destroy();
  sceneflow().gotoScene("Controller.screen", SceneFlowOptions{Json::object(), 0});
}

void StartScene::movedAway() {
  waiting_ = false;
  engine::AlertDef alert;
  alert.title = "数据已转移";
  alert.message = "本设备的数据已通过继承码转移到其他设备。本设备将作为新玩家开始。";
  alert.buttons = {"OK"};
  alert.onComplete = [this](const engine::AlertEvent&) {
    ProgressModel::forget();
    playerInfo().data = Json::object();
    playerInfo().init();
    strength().init();
    uid_ = Json();
    token_ = Json();
    offering_ = mainConfig().offerTransfer;
    ask(true);
  };
  alerts().showAlert(std::move(alert));
}

void StartScene::onEntry(const Event& event) {
  if (!event.is(TransferEntryView::tapEvent) || movedOn_ || entering_) return;
  const std::string value = toText(event["value"]);
  TransferEntryView& view = transfer_entry_view();
  if (value == "start") {
    moveOn();
  } else if (value == "transfer") {
    typed_.clear();
    view.showKeypad(typed_);
  } else if (value.rfind("key-", 0) == 0 && value.size() == 5) {
    if (typed_.size() < ProgressModel::codeLength) typed_ += value[4];
    view.setCode(typed_);
  } else if (value == "delete") {
    if (!typed_.empty()) typed_.pop_back();
    view.setCode(typed_);
  } else if (value == "cancel") {
    view.hideKeypad();
  } else if (value == "ok") {
    enterCode();
  }
}

void StartScene::enterCode() {
  auto tell = [](const std::string& message) {
    if (message.empty()) return;  // the request layer has said "通信错误"
    engine::AlertDef alert;
    alert.title = "数据继承";
    alert.message = message;
    alert.buttons = {"OK"};
    alerts().showAlert(std::move(alert));
  };
  if (typed_.size() != ProgressModel::codeLength) {
    tell("请输入8位继承码。");
    return;
  }
  entering_ = true;
  showModal();
  progress_model().redeem(typed_, [this, tell](const ProgressModel::Outcome& outcome) {
    entering_ = false;
    hideModal();
    if (!outcome.ok) {
      tell(outcome.message);
      return;
    }
    // The documents and the session are the moved player's now: read them as a launch would.
    transfer_entry_view().destroy();
    playerInfo().data = Json::object();
    playerInfo().init();
    strength().init();
    doll_model().original_data = Json::array();
    if (std::optional<Json> userData = readDocument(mainConfig().userInfoDataFile, UserModel::hasCredentials)) {
      uid_ = field(*userData, "uid");
      token_ = field(*userData, "token");
    }
    offering_ = false;
    engine::AlertDef alert;
    alert.title = "数据继承";
    alert.message = "数据继承完成。欢迎回来！";
    alert.buttons = {"OK"};
    alerts().showAlert(std::move(alert));
    ask(false);
  });
}

void StartScene::exit(const engine::SceneEvent&) {
  transfer_entry_view().destroy();
  transfer_entry_view().removeEventListener(entryListener_);
  start_view().destroy();
  user_model().removeEventListener(sessionListener_);
  runtime().removeEventListener(systemListener_);
}

}  // namespace velmora::game
