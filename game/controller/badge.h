// The count badge (Controller.badge): a red circle, or a given picture, with a number from the
// "badge" digit set at its centre; `text` replaces the number.
#pragma once

#include "game/module/json.h"
#include "game/module/number.h"

#include <velmora/engine/display.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

struct BadgeOptions {
  Json str = 0;
  std::optional<std::string> image;
  double x = 0;  ///< offset of the number from the centre
  double y = 0;
  engine::GroupPtr group;
};

class Badge {
 public:
  explicit Badge(const BadgeOptions& options);
  void text(const Json& value);

  engine::GroupPtr group;
  std::shared_ptr<DigitNumber> number;
};

std::shared_ptr<Badge> newBadgeImage(const BadgeOptions& options);

}  // namespace velmora::game
