#include "game/view/shop_view.h"

#include "game/controller/sound.h"
#include "game/model/shop_model.h"
#include "game/module/display.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"
#include "game/view/anchored_image.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {

constexpr engine::Color kInk{84, 68, 64, 255};
/// The shipped panel's height, for laying out the back area when its picture is missing.
constexpr double kPopupHeight = 900;
constexpr double kDesignHeight = 1136;

bool swallow(const engine::TouchEvent&) { return true; }

std::string text(const Json& value, const char* fallback) {
  return value.is_string() && !value.get<std::string>().empty() ? value.get<std::string>() : fallback;
}

}  // namespace

ShopView& shop_view() { return package::loaded<ShopView>(); }

ShopView::~ShopView() {
  if (group && hasPlatform()) group->removeSelf();
}

engine::GroupPtr ShopView::create() {
  if (group) return group;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;

  group = display().newGroup();
  group->name = "shop_view";
  std::shared_ptr<engine::Rect> dark = display().newRect(group, W / 2, H / 2, W, H);
  dark->fill = engine::Color{0, 0, 0, 200};
  dark->addEventListener("tap", swallow);
  dark->addEventListener("touch", swallow);
  background = dark;

  // Children sit around the screen centre, the point the popup grows from.
  popupGroup = display().newGroup(group);
  popupGroup->x = W / 2;
  popupGroup->y = H / 2;
  popup = newCentredImage(popupGroup, config.ImgDir + "shop/popup.png", 0, 0);
  popup->name = "shop-popup";

  engine::ScrollViewDef area;
  area.parent = popupGroup;
  area.left = -W / 2;
  // From y 200 of the 1136 screen the pictures are drawn for: kept on the popup, which is centred,
  // so on a taller or shorter screen the card still sits under the panel's title.
  area.top = 200 - kDesignHeight / 2;
  area.width = W;
  area.height = H - 400;
  area.horizontalScrollDisabled = true;
  area.hideBackground = true;
  area.hideScrollBar = true;
  scrollView = display().newScrollView(area);
  scrollView->name = "shop-scroll";

  double bottom = (popup->height > 0 ? popup->height : kPopupHeight) / 2;
  backArea = display().newRect(popupGroup, 0, bottom - 30, 240, 80);
  backArea->alpha = config.HitTestAlha / 255.0;
  backArea->isHitTestable = true;
  backArea->value = "back";
  backArea->name = "shop-back";
  std::weak_ptr<engine::Group> shown = group;
  // A view that is closing answers no more taps.
  backArea->addEventListener("tap", [this, shown](const engine::TouchEvent&) {
    if (shown.lock() == group) announceTap("back", Json::object());
    return true;
  });

  growIn(popupGroup, [this, shown] {
    if (shown.lock() == group) dispatchEvent(Event{"shop_view-create-finish"});
  });
  return group;
}

void ShopView::announceTap(const Json& value, const Json& params) {
  sound().play("push");
  dispatchEvent(Event{"shop_view-tapEventListener", Json{{"value", value}, {"params", params}}});
}

void ShopView::showReward(const Json& reward) {
  if (!scrollView || rewardCard) return;
  const MainConfig& config = mainConfig();
  const double W = config._W;

  rewardCard = display().newGroup();
  rewardCard->name = "shop-reward";
  scrollView->insert(rewardCard);
  engine::DisplayObjectPtr card = newCentredImage(rewardCard, config.ImgDir + "shop/reward.png", W / 2, cardY);
  const double cardHeight = card->height > 0 ? card->height : 220;
  const double top = cardY - cardHeight / 2;
  const double quarter = cardHeight / 4;

  engine::TextDef name;
  name.parent = rewardCard;
  name.text = text(field(reward, "name"), defaultName);
  name.x = 150;
  name.y = top + 80;
  name.width = 160;
  name.font = std::string(engine::systemFontBold);
  name.fontSize = 30;
  name.align = engine::TextAlign::left;
  name.color = kInk;
  title = display().newText(name);
  title->anchorX = 0;
  title->anchorY = 0;
  title->x = 150;
  title->y = top + 80;

  // The offer's picture is a path in the pictures folder, or a remote picture. Asked for at the
  // origin and then moved, so a remote one is centred on its point when it arrives.
  const Json& image = field(reward, "image");
  if (image.is_string() && !image.get<std::string>().empty()) {
    std::string path = image.get<std::string>();
    if (!startsWith(path, "http://")) path = config.ImgDir + path;
    offerPicture = newImage(rewardCard, path);
    offerPicture->anchorX = 0.5;
    offerPicture->anchorY = 0.5;
    offerPicture->x = 80;
    offerPicture->y = cardY + 15;
  }

  engine::TextDef cost;
  cost.parent = rewardCard;
  cost.text = text(field(reward, "price"), defaultPrice);
  cost.font = std::string(engine::systemFontBold);
  cost.fontSize = priceFontSize;
  cost.align = engine::TextAlign::center;
  cost.color = kInk;
  price = display().newText(cost);
  if (price->width > 0) price->setFont(price->font(), priceFontSize * priceWidth / price->width);
  price->x = 425;
  price->y = cardY + quarter - 50;

  rewardArea = display().newRect(rewardCard, 430, cardY + quarter + 10, 200, 70);
  rewardArea->alpha = config.HitTestAlha / 255.0;
  rewardArea->isHitTestable = true;
  rewardArea->value = "reward";
  rewardArea->name = "shop-reward-area";
  std::weak_ptr<engine::Group> shown = group;
  rewardArea->addEventListener("tap", [this, shown, reward](const engine::TouchEvent&) {
    if (shown.lock() == group) rewardTapped(reward);
    return true;
  });
}

// The offer's page opens and its reward is claimed on every tap: whether a second claim pays is
// the server's decision. An offer without a page or an id does only what it can.
void ShopView::rewardTapped(const Json& reward) {
  const Json& url = field(reward, "url");
  if (url.is_string() && !url.get<std::string>().empty()) {
    platform().openURL(url.get<std::string>());
  } else {
    print::notice("shop: the reward offer has no url to open");
  }
  const Json& product = field(reward, "product_id");
  if (!product.is_null()) {
    shop_model().reward(product);
  } else {
    print::notice("shop: the reward offer has no product_id; nothing is claimed");
  }
  announceTap(Json(), reward);
}

void ShopView::close() {
  if (!group) return;
  engine::GroupPtr leaving = group;
  engine::GroupPtr fading = popupGroup;
  group = nullptr;
  background = nullptr;
  popupGroup = nullptr;
  popup = nullptr;
  scrollView = nullptr;
  backArea = nullptr;
  rewardCard = nullptr;
  title = nullptr;
  offerPicture = nullptr;
  price = nullptr;
  rewardArea = nullptr;
  transitions().cancel(fading);
  engine::TransitionDef fade{.time = closeMs, .alpha = 0.0, .easing = engine::Easing::inBack};
  fade.onComplete = [leaving](const engine::DisplayObjectPtr&) { leaving->removeSelf(); };
  transitions().to(fading, std::move(fade));
}

}  // namespace velmora::game
