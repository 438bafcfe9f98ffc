// The home view (View.play_view): the home background with its two flash layers, the character,
// the header with its shop and photo buttons and the footer; and the level-up panel shown after an
// evolution, over the flashing background. Taps on its touch areas are announced as
// "play_view-tapEventListener" with the area's value.
#pragma once

#include "game/controller/footer.h"
#include "game/controller/header.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <memory>

namespace velmora::game {

class Avatar;

class PlayView : public EventObject {
 public:
  PlayView();
  ~PlayView() override;

  engine::GroupPtr create(const engine::GroupPtr& parent = nullptr);
  void destroy();
  void showLevelUpResponse();
  void hideLevelUpResponse();

  Avatar* avatar;
  engine::GroupPtr avatarObj;
  std::shared_ptr<HeaderBar> header;
  std::shared_ptr<FooterBar> footer;
  engine::GroupPtr group;
  engine::GroupPtr levelUpGroup;

 private:
  void flash(bool toOpaque);
  engine::DisplayObjectPtr flash1_;
  engine::DisplayObjectPtr flash2_;
  engine::TimerHandle flashing_;
};

PlayView& play_view();

}  // namespace velmora::game
