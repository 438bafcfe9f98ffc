// The bonus roulette overlay (Controller.bonus), shown over the charge screen: the cool-down
// between spins, the rewarded video that buys a spin unless walls are hidden, the start of a spin
// (its sound, its time in the record, its reminder) and the prize sound; closing puts the banners
// back and gives the stage director its interstitial chance.
#pragma once

#include "game/module/object.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::game {

class RouletteWheel;

/// The local reminder the overlay sets after each spin; the notification plug-in unless replaced.
struct BonusLinks {
  std::function<void(const std::string& name, std::int64_t seconds)> setNotification;
};

BonusLinks& bonusLinks();

class BonusScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.bonus";

  BonusScene();
  ~BonusScene() override;

  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;
  /// The back key: as the close button, except while the wheel turns (a spin is not abandoned).
  bool back() override;

  /// The dialog texts, exactly as the player reads them.
  static std::string coolDownMessage(double remaining);
  static constexpr const char* videoTitle = "【奖励轮盘】";
  static constexpr const char* videoMessage =
      "可免费取得付费道具和豪华奖品！\n\n现在看一次短动画，就可以转动一次轮盘。\n\n1天可以看动画的次数有限。";

  /// The overlay while it is open, else null.
  static BonusScene* current();
  /// How long after a house ad closed over the wheel the ads it put back are taken down again.
  static constexpr int houseAdHideMs = 300;
  /// The wheel while the overlay is open.
  RouletteWheel* wheel() const { return wheel_.get(); }

 private:
  void tapped(const std::string& value);
  void adsEvent(const Event& event);
  void offerSpin(const std::string& message);
  void spin();
  void listen(bool on);

  std::unique_ptr<RouletteWheel> wheel_;
  std::vector<engine::TimerHandle> houseAdHides_;
  Listener modelListener_;
  Listener tapListener_;
  Listener adsListener_;
  bool listening_ = false;
};

}  // namespace velmora::game
