/*
 * Turns each shop action into a POST whose fields start from the user session, and reports the
 * outcome as an event. The public methods add their own fields and pass a path and an operation
 * name to send, which handles answers and failures for all of them. Results therefore arrive
 * through events, not return values.
 */
#include "game/model/shop_model.h"

#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/plugin/analytics.h"

#include <velmora/engine/fatal.h>

namespace velmora::game {

ShopModel& shop_model() { return package::loaded<ShopModel>(); }

Json ShopModel::session() const { return user_model().sessionFields(); }

void ShopModel::send(const std::string& path, const std::string& operation, Json fields) {
  fnetwork().ask(
      mainConfig().urlBase + path, "POST",
      [this, operation](const NetworkEvent& event) {
        std::optional<Json> answer = json::decode(event.response);
        // An answer that is not a JSON object returns false before the item count is touched or an
        // event is sent.
        if (!answer || !answer->is_object()) return false;
        // Counts follow the game's text-to-number rule: "3" is as good as 3.
        if (std::optional<Json> count = toNumber(field(*answer, "my_item"))) userInfoData()["item"] = *count;
        dispatchEvent(Event{"shop_model-" + operation, {{"phase", field(*answer, "result")}, {"data", *answer}}});
        return true;
      },
      fields,
      [this, operation](RequestFailure why) {
        // All operations share this one event name, so listeners tell them apart by the operation
        // field.
        dispatchEvent(Event{"shop_model-failed", {{"operation", operation}, {"reason", failureName(why)}}});
      });
}

void ShopModel::logItemGet(const std::string& type) const {
  analytics().logEvent("item-get", Json{{"type", type},
                                        {"level", field(playerInfoData(), "level")},
                                        {"stage", field(playerInfoData(), "storyPhase")}});
}

void ShopModel::consumeInit(const Json& productId) {
  Json fields = session();
  // The default argument covers only an omitted id; an explicit null is turned into 2 here.
  fields["product_id"] = productId.is_null() ? Json(2) : productId;
  send("item/get_item.php", "consumeInit", fields);
}

void ShopModel::consumeUnmanaged(const Json& productId, const std::string& transactionId,
                                 const std::string& dealToken) {
  Json fields = session();
  fields["product_id"] = productId;
  fields["transaction_id"] = transactionId;
  fields["deal_token"] = dealToken;
  send("item/consume_unmanaged.php", "consumeUnmanaged", fields);
}

void ShopModel::share(const std::optional<std::string>& type) {
  Json fields = session();
  // Without a type the request carries no type field and nothing is logged.
  if (type) {
    fields["type"] = *type;
    logItemGet(*type);
  }
  send("incentive/share.php", "share", fields);
}

void ShopModel::review() { send("incentive/review.php", "review", session()); }

void ShopModel::reward(const Json& productId) {
  if (productId.is_null()) engine::fatal("Fatal error : not found product_id");
  // Logged before the request goes out, so the entry records the claim and not the server's
  // answer. Product 5 is logged as "reward-5".
  logItemGet("reward-" + toText(productId));
  Json fields = session();
  fields["product_id"] = productId;
  send("incentive/reward.php", "reward", fields);
}

}  // namespace velmora::game
