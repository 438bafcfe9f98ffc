// The footer bar (Controller.footer): four navigation buttons over "play/footer.png" at the
// bottom of the screen: home, charge, story (the album) and ads. Taps are announced on the module
// object as "footer-tapEventListener"; what a tap does is up to the scene that shows the bar.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>

namespace velmora::game {

class FooterBar {
 public:
  engine::GroupPtr show(const engine::GroupPtr& parent = nullptr);
  void hide();

  engine::GroupPtr group;
};

class Footer : public EventObject {};

Footer& footer();
/// `footer.new`.
std::shared_ptr<FooterBar> newFooter();

}  // namespace velmora::game
