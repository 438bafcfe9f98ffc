// The start screen's offer on a fresh install (View.transfer_entry_view): "开始游戏" beside
// "输入继承码", and the keypad a transfer code is typed on (the code's letters and digits, "删除",
// "确定" and "取消"). Taps are announced as "transfer_entry_view-tapEventListener" with the value
// "start", "transfer", "key-X" (X the character), "delete", "ok" or "cancel".
#pragma once

#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>

namespace velmora::game {

class TransferEntryView : public EventObject {
 public:
  static constexpr const char* tapEvent = "transfer_entry_view-tapEventListener";

  /// The two choices, over the launch picture in `parent`.
  void offer(const engine::GroupPtr& parent);
  /// The keypad over everything, with the code typed so far.
  void showKeypad(const std::string& typed);
  void setCode(const std::string& typed);
  void hideKeypad();
  void destroy();

  engine::GroupPtr choices;
  engine::GroupPtr keypad;
  std::shared_ptr<engine::Text> code;
};

TransferEntryView& transfer_entry_view();

/// A drawn button: a rounded plate in `fill` with its white label and a touch area that announces
/// `value` on `view` under `eventName`.
void newPlateButton(const engine::GroupPtr& parent, EventObject& view, const std::string& eventName,
                    const std::string& value, const std::string& label, double x, double y, double w, double h,
                    engine::Color fill, double textSize = 30);

}  // namespace velmora::game
