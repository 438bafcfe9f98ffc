// The status bar (Controller.status): the plate with the player's level, the meter's count and
// limit and its progress bar. `newStatus` draws a bar; `reload` and the tap handler are the
// module's own and act on the bar made last. Taps are announced on the module as
// "status-tapEventListener".
#pragma once

#include "game/controller/loading.h"
#include "game/module/json.h"
#include "game/module/number.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

struct StatusOptions {
  double y = 89;  ///< of the progress bar
  double width = 235;
  double height = 14;
  std::optional<std::string> leftImage;  ///< defaults under ImgDir: "status/left.png" …
  std::optional<std::string> centerImage;
  std::optional<std::string> rightImage;
  engine::GroupPtr group;  ///< parent to insert the bar into
};

class Status : public EventObject {
 public:
  /// `status.new`: draws a bar (anchored at its centre) and makes it the module's current one.
  engine::GroupPtr newStatus(const StatusOptions& options = {});
  /// Shows `count` against the record's `strength_limit` and the meter's `limit`.
  void reload(const Json& count);

  // The parts of the bar made last.
  engine::GroupPtr group;
  std::shared_ptr<DigitNumber> level;
  std::shared_ptr<DigitNumber> limit;
  std::shared_ptr<DigitNumber> count;
  std::shared_ptr<ProgressBar> bar;
  engine::GroupPtr barGroup;
};

Status& status();

/// Places a digit number so that its left (or right) edge sits at x; numbers are centred rows.
void alignNumber(DigitNumber& number, double x, double y, bool rightAligned);

}  // namespace velmora::game
