/*
 * Draws two independent overlays, one for the home step and one for the charge steps, each with
 * its own group pointer and transition tag, so that hiding one leaves the other alone. Showing
 * builds a group with a full-screen area, a picture and a finger; a tap on the area goes out as an
 * event carrying the step's status. Hiding cancels the tag, removes the group and clears the
 * pointer, which lets a later show build afresh.
 */
#include "game/view/tutorial_view.h"

#include "game/module/library.h"
#include "game/view/anchored_image.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {

constexpr const char* kHomeTag = "tutorial";
constexpr const char* kChargeTag = "tutorial_charge";

engine::DisplayObjectPtr centred(const engine::GroupPtr& parent, const std::string& path, double x, double y) {
  return newCentredImage(parent, mainConfig().ImgDir + path, x, y);
}

}  // namespace

TutorialView& tutorial_view() { return package::loaded<TutorialView>(); }

void TutorialView::init() { dispatchEvent(Event{"tutorial_view-init-finish"}); }

engine::DisplayObjectPtr TutorialView::tapArea(const engine::GroupPtr& parent, const std::string& status,
                                               bool sendsTaps) {
  const MainConfig& config = mainConfig();
  std::shared_ptr<engine::Rect> area = display().newRect(parent, config._W / 2, config._H / 2, config._W, config._H);
  area->alpha = 0;
  area->name = status;
  // Without listeners the area only carries the status as its name.
  if (!sendsTaps) return area;
  area->isHitTestable = true;
  area->value = status;
  area->addEventListener("tap", [this, status](const engine::TouchEvent&) {
    dispatchEvent(Event{"tutorial_view-tap-finish", {{"status", status}}});
    return true;
  });
  area->addEventListener("touch", [](const engine::TouchEvent&) { return true; });
  return area;
}

// Moves the finger 50 from where it now stands, then calls itself the other way round, so the
// motion runs until its tag is cancelled. On the home step it swings between _H - 180 and _H -
// 230.
void TutorialView::bobFinger(const engine::DisplayObjectPtr& finger, const std::string& tag, bool up) {
  engine::TransitionDef step{.time = 800, .y = finger->y + (up ? -50.0 : 50.0), .tag = tag};
  step.onComplete = [this, tag, up](const engine::DisplayObjectPtr& moved) { bobFinger(moved, tag, !up); };
  transitions().to(finger, std::move(step));
}

void TutorialView::showTutorial() {
  if (!tutorial_group) {
    const MainConfig& config = mainConfig();
    tutorial_group = display().newGroup();
    tutorial_group->name = "tutorial1";
    tapArea(tutorial_group, "tutorial1", true);
    // Only the bottom strip (the footer) lets a tap reach the area beneath.
    createBlackFilter(0, 0, config._W, config._H - footerHeight, tutorial_group, engine::Color{0, 0, 0, 0});
    centred(tutorial_group, "tutorial/1.png", config._W / 2, 250);
    engine::DisplayObjectPtr finger = centred(tutorial_group, "tutorial/finger.png", config._W / 2 - 80, config._H - 180);
    bobFinger(finger, kHomeTag, true);
  }
  // Sent on every call, also when the overlay was already up.
  dispatchEvent(Event{"tutorial_view-showTutorial", {{"value", "tutorial"}}});
}

void TutorialView::hideTutorial() {
  transitions().cancel(kHomeTag);
  if (tutorial_group) tutorial_group->removeSelf();
  tutorial_group = nullptr;
}

void TutorialView::showTutorialCharge(int step, bool finger) {
  // A step already on screen stays, whatever number is asked for: going from 2 to 3 takes a
  // hideTutorialCharge() in between.
  if (tutorial_charge_group) return;
  const MainConfig& config = mainConfig();
  std::string status = "tutorial" + std::to_string(step);
  tutorial_charge_group = display().newGroup();
  tutorial_charge_group->name = status;
  // A step shown while the charge screen is covered starts out of sight and appears with
  // coverTutorialCharge(false).
  tutorial_charge_group->isVisible = !charge_covered_;
  tapArea(tutorial_charge_group, status, !finger);
  centred(tutorial_charge_group, "tutorial/" + std::to_string(step) + ".png", config._W / 2, 250);
  engine::DisplayObjectPtr hand = centred(tutorial_charge_group, "tutorial/finger.png", config._W / 2, config._H - 300);
  hand->yScale = -1;
  if (finger) {
    bobFinger(hand, kChargeTag, true);
  } else {
    hand->removeSelf();
  }
}

void TutorialView::coverTutorialCharge(bool covered) {
  // Kept even when no group exists yet, for the next showTutorialCharge() to read.
  charge_covered_ = covered;
  if (tutorial_charge_group) tutorial_charge_group->isVisible = !covered;
}

void TutorialView::hideTutorialCharge() {
  transitions().cancel(kChargeTag);
  if (tutorial_charge_group) tutorial_charge_group->removeSelf();
  tutorial_charge_group = nullptr;
}

}  // namespace velmora::game
