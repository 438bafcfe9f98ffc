// The shop's view (View.shop_view): a dark full-screen background that swallows input, the shop
// panel with a vertical scroll area and a back area, grown in from the screen centre; and the reward
// offer's card put into the scroll area once the shop's contents have arrived. A tap on the card
// opens the offer's page and claims its reward; the back area is announced as
// "shop_view-tapEventListener" with value "back". "shop_view-create-finish" follows the growth.
//
// The view lives on the stage rather than in the overlay's scene group, so that its fade-out can
// still be seen after the overlay has been hidden.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/scroll_view.h>

#include <memory>

namespace velmora::game {

class ShopView : public EventObject {
 public:
  static constexpr int growMs = 300;
  static constexpr int closeMs = 300;
  /// The card's centre in the scroll area.
  static constexpr double cardY = 220;
  /// The price text is sized to come out about this wide.
  static constexpr double priceWidth = 180;
  static constexpr double priceFontSize = 27;
  static constexpr const char* defaultName = "vade";
  static constexpr const char* defaultPrice = "1个猫罐头";

  ~ShopView() override;

  /// Builds the view on the stage (once; a second call returns the view shown).
  engine::GroupPtr create();
  /// Puts the reward offer's card into the scroll area.
  void showReward(const Json& reward);
  /// Fades the popup out, then removes the whole view.
  void close();

  engine::GroupPtr group;
  engine::DisplayObjectPtr background;
  engine::GroupPtr popupGroup;
  engine::DisplayObjectPtr popup;
  std::shared_ptr<engine::ScrollView> scrollView;
  std::shared_ptr<engine::Rect> backArea;

  // The reward card (null until shown).
  engine::GroupPtr rewardCard;
  std::shared_ptr<engine::Text> title;
  engine::DisplayObjectPtr offerPicture;
  std::shared_ptr<engine::Text> price;
  std::shared_ptr<engine::Rect> rewardArea;

 private:
  void announceTap(const Json& value, const Json& params);
  void rewardTapped(const Json& reward);
};

ShopView& shop_view();

}  // namespace velmora::game
