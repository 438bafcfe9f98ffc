// The profile overlay (Controller.profile): the player's collection summary, opened by tapping the
// status bar on the home, charge and album screens. The ads below come back through its back
// button only.
#pragma once

#include "game/controller/detail_overlay.h"

namespace velmora::game {

class ProfileScene : public DetailOverlay {
 public:
  static constexpr const char* name = "Controller.profile";

 protected:
  EventObject& view() override;
  const char* tapEvent() const override;
  void build() override;
  void destroyView() override;
  ShareOptions makeShareOptions() override;
  bool closesWithAds() const override { return false; }
};

}  // namespace velmora::game
