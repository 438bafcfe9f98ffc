// The icon overlay (Controller.museum): one collected icon, opened from an unlocked icon cell of
// the album with the icon record; the collection's own record is shown, with the share buttons.
#pragma once

#include "game/controller/detail_overlay.h"

namespace velmora::game {

class MuseumScene : public DetailOverlay {
 public:
  static constexpr const char* name = "Controller.museum";

  /// The record shown: the icon collection's record of the parameter's `id`.
  Json record;

 protected:
  EventObject& view() override;
  const char* tapEvent() const override;
  void build() override;
  void destroyView() override;
  ShareOptions makeShareOptions() override;
};

}  // namespace velmora::game
