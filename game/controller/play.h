// The home scene (Controller.play): the character at her growth stage over the home background,
// between the charge screen and the album. After an episode it runs her evolution, shows the
// level-up panel and offers shares with their one reward per evolution; for a new player it starts
// the tutorial; it answers the header, footer and status bar and shows the home ad slots.
#pragma once

#include "game/controller/review.h"

#include "game/module/json.h"
#include "game/module/object.h"
#include "game/module/sceneflow.h"
#include "game/plugin/share.h"

#include <velmora/engine/display.h>
#include <velmora/engine/runtime.h>
#include <velmora/engine/timer.h>

#include <velmora/engine/alert.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::game {

class HomeScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.play";

  HomeScene();
  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;

  Json params;
  engine::GroupPtr object;
  ShareOptions std_share_option;
  bool claimGuard = false;
  StorePageVisit storePage;

  /// Claims the share reward k, once per evolution when `guarded`; `done` runs once the answer's
  /// message is answered (or the request gave up, or the guard held the claim back).
  void claim(const std::string& key, std::function<void()> done = {}, bool guarded = true);

 private:
  void onEvent(const Event& event);
  void onSystem(const engine::SystemEvent& event);
  void later(int ms, std::function<void()> action);
  /// `show` due `ms` after nothing else is in front (the queue of dialogs and popups).
  void inTurn(int ms, std::function<void()> show);
  ShareOptions standardShareOptions() const;
  void claimAnswered(const Event& event);
  void showAdSlots();
  /// The day's offer, when due; `wallsKnown`: the ad configuration has just said whether walls hide.
  void dailyShareOffer(bool wallsKnown = false);
  void reviewPromptAtStage4();
  void stageClearOffer(std::function<void()> then);
  void photoShare();
  void growthShare(const std::string& service);
  void levelUpChange();
  bool wallsHidden() const;

  Listener listener_;
  engine::ListenerId systemListener_ = 0;
  std::vector<engine::TimerHandle> pending_;
  std::vector<engine::AlertHandle> turns_;
  engine::AlertHandle panelTurn_{};
  std::deque<std::function<void()>> claimsWaiting_;
  bool photoAsked_ = false;
  bool growthPosting_ = false;
  bool dailyWaitsForWalls_ = false;
  bool onScreen_ = false;
  bool reviewAsked_ = false;
};

}  // namespace velmora::game
