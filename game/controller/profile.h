// The profile overlay (Controller.profile): the player's collection summary, opened by tapping the
// status bar on the home, charge and album screens. The ads below come back through its back
// button only. Its "数据继承" button saves the progress on the server and asks for a transfer code,
// which the panel then shows with its expiry.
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
  bool ownTap(const std::string& value) override;

 private:
  bool asking_ = false;
};

}  // namespace velmora::game
