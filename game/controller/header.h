// The header bar (Controller.header): the status bar and, on the home screen, the shop and photo
// buttons. An instance draws one header; its taps are announced on the module object as
// "header-tapEventListener", so a scene listens to the module.
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>

namespace velmora::game {

class HeaderBar {
 public:
  static constexpr double height = 113;

  ~HeaderBar();

  /// Draws the header (anchored at its centre) into `parent`; without buttons the shop and photo
  /// buttons are left out. Listens to the meter until `hide`.
  engine::GroupPtr show(bool withButtons = false, const engine::GroupPtr& parent = nullptr);
  void hide();
  /// The status bar shows the record's `strength` again.
  void reloadPoint();
  void removeBtn();

  engine::GroupPtr group;
  engine::GroupPtr status;
  engine::GroupPtr buttons;

 private:
  Listener meterListener_;
};

class Header : public EventObject {};

/// The module object the header's taps are announced on.
Header& header();
/// `header.new`.
std::shared_ptr<HeaderBar> newHeader();

/// A tap listener that plays the sound, announces `eventName` with the control's `value` and
/// `target` on `module`, and consumes the tap (the bars' and views' taps all work this way).
engine::TouchListener tapAnnouncer(EventObject& module, const std::string& eventName, std::string sound = "push");

/// Lets a group's anchor apply to its children's joint bounds without moving them on screen.
void anchorInPlace(const engine::GroupPtr& group);

}  // namespace velmora::game
