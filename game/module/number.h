// Numbers drawn from digit pictures (Module.number.number, global `number`): one picture per
// character, "<folder>/<character>.png", laid left to right 2 apart and centred on the group's
// origin. `text` redraws the number in place.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::game {

class DigitNumber {
 public:
  DigitNumber(const engine::GroupPtr& parent, const Json& value, std::string folder, double x, double y);
  /// Redraws from the decimal text of the new value.
  void text(const Json& value);

  engine::GroupPtr group;
  engine::GroupPtr row;

 private:
  std::string folder_;
};

/// `number.newImage`: [parent], value, folder, x, y.
std::shared_ptr<DigitNumber> newNumberImage(const engine::GroupPtr& parent, const Json& value,
                                            const std::string& folder, double x = 0, double y = 0);

/// Lays pictures left to right with their tops at 0, `gap` apart, in a new inner group of `parent`
/// centred on its origin. Shared by the digit number and the icon row.
engine::GroupPtr layoutRow(const engine::GroupPtr& parent, const std::vector<std::string>& pictures, double gap);

}  // namespace velmora::game
