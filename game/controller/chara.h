// The character overlay (Controller.chara): one growth stage of the character, opened from an
// unlocked growth cell of the album, with her name and profile and the share buttons.
#pragma once

#include "game/controller/detail_overlay.h"

namespace velmora::game {

class CharaScene : public DetailOverlay {
 public:
  static constexpr const char* name = "Controller.chara";

 protected:
  EventObject& view() override;
  const char* tapEvent() const override;
  void build() override;
  void destroyView() override;
  ShareOptions makeShareOptions() override;

 private:
  int stageId() const;
};

}  // namespace velmora::game
