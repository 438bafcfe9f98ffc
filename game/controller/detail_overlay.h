// What the album's three detail popups (the character, icon and profile overlays) share: the ads
// of the screen below are taken down while one is open, its taps share to Twitter or LINE with the
// overlay's share options or close it, and the character and icon overlays bring the ads back
// (with the stage director's interstitial chance) when they close and keep a house ad's closing
// from bringing them back early.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"
#include "game/module/sceneflow.h"
#include "game/plugin/share.h"

#include <velmora/engine/timer.h>

#include <string>
#include <vector>

namespace velmora::game {

class DetailOverlay : public SceneController {
 public:
  /// A house ad closing brings the taken-down ads back; this long after, they are taken down again.
  static constexpr int houseAdHideMs = 300;

  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;
  /// The back key: as the card's own close (character, icon) or back (profile) control.
  bool back() override;

  Json params;
  ShareOptions shareOptions;

 protected:
  /// The view whose taps the overlay answers, and the name of its tap announcement.
  virtual EventObject& view() = 0;
  virtual const char* tapEvent() const = 0;
  virtual void build() = 0;
  virtual void destroyView() = 0;
  virtual ShareOptions makeShareOptions() = 0;
  /// The character and icon overlays: the ads come back on exit and house ads are watched.
  virtual bool closesWithAds() const { return true; }
  /// A tap value of the overlay's own; true when it was taken.
  virtual bool ownTap(const std::string&) { return false; }

  /// The share options every overlay starts from (Twitter, the default message, the game's page).
  static ShareOptions baseShareOptions(const std::string& type);

 private:
  void onView(const Event& event);
  void onAds(const Event& event);
  Listener viewListener_;
  Listener adsListener_;
  std::vector<engine::TimerHandle> pending_;
};

}  // namespace velmora::game
