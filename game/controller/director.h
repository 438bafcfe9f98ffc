// The stage director (Controller.director, global `director`): moves through the 16 stages, draws
// the chance interstitial on entering a screen, captures the screen for share posts, and applies
// test mode when the session becomes ready. It keeps no state of its own.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>

namespace velmora::game {

class Director : public EventObject {
 public:
  int next();
  int getStage() const;
  Json get_level() const;
  /// count is required ("Fatal error : not found num").
  void createAds(const Json& count);
  /// group is required ("Fatal error : not found gorup").
  void saveImage(const engine::DisplayObjectPtr& group, bool fullResolution = false);
  void init();
};

Director& director();

}  // namespace velmora::game
