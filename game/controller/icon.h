// The icon row (Controller.icon): the same picture repeated n times, 3 apart, centred on the
// group's origin (the rarity stars of an icon); `text` redraws it with a new count.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>

namespace velmora::game {

struct IconRowOptions {
  std::string image;
  Json num = 0;
  engine::GroupPtr group;
};

class IconRow {
 public:
  explicit IconRow(const IconRowOptions& options);
  void text(const Json& count);

  engine::GroupPtr group;
  engine::GroupPtr row;

 private:
  std::string image_;
};

std::shared_ptr<IconRow> newIconImage(const IconRowOptions& options);

}  // namespace velmora::game
