// The start scene's view (View.start_view): a black screen that swallows input with the launch
// picture on top, fading out when the scene leaves.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>

namespace velmora::game {

class StartView : public EventObject {
 public:
  engine::GroupPtr group;

  /// Builds the view once; returns its group.
  engine::GroupPtr create(const engine::GroupPtr& parent = nullptr);
  /// Fades out in 200 ms, then removes the group.
  void destroy();
};

StartView& start_view();

}  // namespace velmora::game
