// The three-piece progress bar (Controller.loading): a 2 × 16 left cap, a 1 × 16 middle piece
// stretched to the ratio, and a 2 × 16 right cap at the middle's right end.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>

namespace velmora::game {

struct ProgressBarOptions {
  double width = 0;
  double height = 0;  ///< kept, not used for drawing
  std::string leftImage;
  std::string centerImage;
  std::string rightImage;
  double y = 0;
  engine::GroupPtr group;
};

class ProgressBar : public EventObject {
 public:
  engine::GroupPtr createProgressBar(const ProgressBarOptions& options);
  /// ratio = count / sum, capped at 1.
  void reloadProgressBar(const Json& count, const Json& sum);

  engine::GroupPtr group;
  engine::DisplayObjectPtr left;
  engine::DisplayObjectPtr center;
  engine::DisplayObjectPtr right;
  double width = 0;
  double height = 0;
};

/// `loading.new`.
std::shared_ptr<ProgressBar> newProgressBar();

}  // namespace velmora::game
