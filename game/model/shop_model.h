// The item and incentive service (Model.shop_model): asks the game server for the item count and
// a deal token, uses an item, and claims share, review and offer rewards. Every answer's numeric
// `my_item` becomes the session's `item` before "shop_model-<operation>" is dispatched with
// `phase` = the answer's `result` and `data` = the whole answer.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <optional>
#include <string>

namespace velmora::game {

class ShopModel : public EventObject {
 public:
  void consumeInit(const Json& productId = 2);
  void consumeUnmanaged(const Json& productId, const std::string& transactionId, const std::string& dealToken);
  void share(const std::optional<std::string>& type = std::nullopt);
  void review();
  /// A missing product id is fatal ("Fatal error : not found product_id").
  void reward(const Json& productId);

 private:
  void send(const std::string& path, const std::string& operation, Json fields);
  Json session() const;
  void logItemGet(const std::string& type) const;
};

ShopModel& shop_model();

}  // namespace velmora::game
