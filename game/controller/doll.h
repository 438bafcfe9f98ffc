// The icon sprite (Controller.doll): one icon on the charge screen as a two-frame group, the
// closed potion ("doll/<id>/1.png") and the opened one ("doll/<id>/2.png", or the first picture
// again when the icon has no second one). It draws its own icon when it is made.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

struct DollOptions {
  Json data;                            ///< an icon record to show
  std::optional<double> rarity;         ///< a minimum rarity to draw
  std::optional<Json> static_;          ///< an icon id to show (`static`)
  std::optional<std::string> key;
  engine::GroupPtr parent;
};

class Doll {
 public:
  /// The icon record shown, a copy carrying this sprite's `key`.
  Json params;
  std::string key;
  /// Milliseconds of the opened frame's animation, drawn from 400 to 600.
  int term = 500;
  engine::GroupPtr group;
  engine::DisplayObjectPtr avatar1;
  engine::DisplayObjectPtr avatar2;

  /// 500 ms later the opened frame replaces the closed one.
  void activate();
  void deactivate();
};

/// `doll.new`.
std::shared_ptr<Doll> newDoll(const DollOptions& options = {});

/// The icon's id as a whole number; 1 when the record has none.
int iconId(const Json& record);

}  // namespace velmora::game
