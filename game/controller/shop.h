// The shop overlay (Controller.shop): opened over the home and charge screens, whose callers have
// taken their banners down first. It asks the game server for the shop's contents once the popup
// has grown in and, when walls are shown and the server offers one, shows the reward offer's card.
// "back" puts the banners back and hides the overlay. The character's comments rest while it is
// open.
#pragma once

#include "game/module/object.h"
#include "game/module/sceneflow.h"

#include <cstdint>

namespace velmora::game {

class ShopScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.shop";
  static constexpr const char* contentsPath = "store/list.php";
  /// Where the contents are scrolled to once the card is in (kept inside the scrollable range).
  static constexpr double scrollTarget = -350;
  static constexpr int scrollMs = 100;

  ShopScene();
  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;
  /// The back key: as the shop's back area.
  bool back() override;

 private:
  void leave();
  void viewEvent(const Event& event);
  void requestContents();
  void contentsArrived(const Json& answer);

  Listener viewListener_;
  Listener shopListener_;
  /// Tells an answer of an earlier visit from one of this visit.
  std::uint64_t visit_ = 0;
  bool open_ = false;
};

}  // namespace velmora::game
