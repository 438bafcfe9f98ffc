// The icon view (View.museum_view): one collected icon in a popup over a dark veil, with its
// number, name, count, rarity stars, its two frames flipping at random and its description, and
// the share and close buttons. It grows in and announces "museum_view-create-finish"; taps are
// announced as "museum_view-tapEventListener".
#pragma once

#include "game/controller/icon.h"
#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <memory>

namespace velmora::game {

class MuseumView : public EventObject {
 public:
  static constexpr const char* tapEvent = "museum_view-tapEventListener";
  static constexpr int frameMs = 500;
  /// The description fills a box W − 180 wide (from x 90) in the popup's ruled frame, at size 30. It
  /// wraps one mark short of the box: a closing mark that hangs past the wrap (CJK line breaking)
  /// stays inside the frame.
  static constexpr double detailSize = 30, detailWrapShort = detailSize;

  ~MuseumView() override;

  /// Builds the popup for the icon record on top of the screen; nothing while shown.
  engine::GroupPtr create(const Json& record);
  void destroy();

  engine::GroupPtr group;
  engine::DisplayObjectPtr popup;
  engine::DisplayObjectPtr frame1;
  engine::DisplayObjectPtr frame2;
  std::shared_ptr<IconRow> stars;

 private:
  void turn();
  void later(int ms, void (MuseumView::*step)());
  void backToFirst();
  engine::TimerHandle timer_;
};

MuseumView& museum_view();

}  // namespace velmora::game
