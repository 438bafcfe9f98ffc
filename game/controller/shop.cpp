#include "game/controller/shop.h"

#include "game/controller/avatar.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/ads.h"
#include "game/view/shop_view.h"

#include <velmora/engine/device.h>

namespace velmora::game {

ShopScene::ShopScene() {
  viewListener_ = makeListener([this](const Event& event) { viewEvent(event); });
  // The offer's claim is answered to the item service, which keeps the item count itself.
  shopListener_ = makeListener([](const Event&) {});
}

void ShopScene::willEnter(const engine::SceneEvent&) {
  ++visit_;
  open_ = true;
  avatar().stopComment();
  shop_view().addEventListener(viewListener_);
  shop_model().addEventListener(shopListener_);
  shop_view().create();
  showModal();
}

void ShopScene::viewEvent(const Event& event) {
  if (event.is("shop_view-create-finish")) {
    requestContents();
  } else if (event.is("shop_view-tapEventListener") && event["value"] == "back") {
    leave();
  }
}

bool ShopScene::back() {
  leave();
  return true;
}

void ShopScene::leave() {
  ads().display("interstitial");
  sceneflow().hideOverlay();
}

void ShopScene::requestContents() {
  Json fields = user_model().sessionFields();
  fields["platform"] = device().platformName;
  std::uint64_t visit = visit_;
  fnetwork().request(
      mainConfig().urlBase + contentsPath, "POST",
      [this, visit](const NetworkEvent& answer) {
        if (!open_ || visit != visit_) return;
        hideModal();
        std::optional<Json> decoded = json::decode(answer.response);
        if (decoded && decoded->is_object()) contentsArrived(*decoded);
      },
      fields,
      // The request layer has told the player about the network; the shop stays usable without
      // its contents, so the player can leave by the back area.
      [this, visit](RequestFailure) {
        if (!open_ || visit != visit_) return;
        print::notice("shop: no contents from the server; the shop stays empty");
        hideModal();
      });
}

void ShopScene::contentsArrived(const Json& answer) {
  const Json& reward = field(answer, "reward");
  ShopView& view = shop_view();
  if (mainConfig().isDeveloped || !reward.is_object() || !view.scrollView) return;
  view.showReward(reward);
  engine::ScrollView& scroll = *view.scrollView;
  std::optional<engine::Bounds> contents = scroll.childrenLocalBounds();
  scroll.setScrollHeight(1.5 * (contents ? contents->height() : 0));
  // An unclamped -350 would leave a card that fits the area above its visible part.
  scroll.scrollToPosition(scroll.clampOffset(scrollTarget), scrollMs);
}

void ShopScene::exit(const engine::SceneEvent&) {
  // Left before the contents came (the request not sent yet, or on its way): the busy modal goes
  // with the shop, or it would stay over the home screen swallowing every tap.
  if (open_) hideModal();
  open_ = false;
  avatar().comment();
  shop_view().removeEventListener(viewListener_);
  shop_model().removeEventListener(shopListener_);
  shop_view().close();
}

}  // namespace velmora::game
