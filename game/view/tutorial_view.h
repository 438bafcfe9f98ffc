// The first-run tutorial's overlays (View.tutorial_view): step 1 on the home screen points at the
// footer's charge button, steps 2 and 3 lie over the charge screen. The view only draws and reports
// taps ("tutorial_view-tap-finish" with the step's status); the scenes move `tutorial` on.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>

namespace velmora::game {

class TutorialView : public EventObject {
 public:
  static constexpr double footerHeight = 90;

  void init();
  void showTutorial();
  void hideTutorial();
  /// With the finger the overlay lets every tap through to the screen beneath.
  void showTutorialCharge(int step, bool finger = false);
  void hideTutorialCharge();
  /// An overlay over the charge screen (the roulette, the shop, the review prompt) puts the charge
  /// steps out of sight until it closes, so that they never lie across the overlay.
  void coverTutorialCharge(bool covered);

  engine::GroupPtr tutorial_group;
  engine::GroupPtr tutorial_charge_group;

 private:
  bool charge_covered_ = false;
  void bobFinger(const engine::DisplayObjectPtr& finger, const std::string& tag, bool up);
  engine::DisplayObjectPtr tapArea(const engine::GroupPtr& parent, const std::string& status, bool sendsTaps);
};

TutorialView& tutorial_view();

}  // namespace velmora::game
