#include "game/view/transfer_entry_view.h"

#include "game/model/progress_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/view/view_kit.h"

#include <cstring>

namespace velmora::game {

namespace {

constexpr engine::Color kPink{232, 96, 140, 255};
constexpr engine::Color kGreyKey{110, 110, 120, 255};
constexpr engine::Color kWhite{255, 255, 255, 255};
constexpr int kColumns = 6;
constexpr double kKeyW = 90;
constexpr double kKeyH = 80;
constexpr double kKeyGap = 12;

// "ABCD-EF__": the typed characters, blanks for the rest, a dash between the halves.
std::string slots(const std::string& typed) {
  std::string shown;
  for (std::size_t i = 0; i < ProgressModel::codeLength; ++i) {
    if (i == ProgressModel::codeLength / 2) shown += '-';
    shown += i < typed.size() ? typed[i] : '_';
  }
  return shown;
}

}  // namespace

TransferEntryView& transfer_entry_view() { return package::loaded<TransferEntryView>(); }

void newPlateButton(const engine::GroupPtr& parent, EventObject& view, const std::string& eventName,
                    const std::string& value, const std::string& label, double x, double y, double w, double h,
                    engine::Color fill, double textSize) {
  std::shared_ptr<engine::RoundedRect> plate = display().newRoundedRect(parent, x, y, w, h, 14);
  plate->setFillColor(fill);
  plate->name = "plate-" + value;
  std::shared_ptr<engine::Text> text = newLabel(parent, LabelDef{.text = label, .x = x, .y = y, .size = textSize, .color = kWhite});
  shrinkToFit(*text, w - 16);
  newTouchArea(parent, view, eventName, value, x, y, w, h);
}

void TransferEntryView::offer(const engine::GroupPtr& parent) {
  if (choices) return;
  const MainConfig& config = mainConfig();
  choices = display().newGroup(parent);
  choices->name = "transfer_choices";
  newPlateButton(choices, *this, tapEvent, "start", "开始游戏", config._W / 2, config._H - 280, 400, 100, kPink, 36);
  newPlateButton(choices, *this, tapEvent, "transfer", "输入继承码", config._W / 2, config._H - 150, 400, 90, kGreyKey);
}

void TransferEntryView::showKeypad(const std::string& typed) {
  if (keypad) return setCode(typed);
  const MainConfig& config = mainConfig();
  const double W = config._W;
  keypad = display().newGroup();
  keypad->name = "transfer_keypad";
  createBlackFilter(0, 0, W, config._H, keypad, engine::Color{0, 0, 0, 220});
  newLabel(keypad, LabelDef{.text = "输入继承码", .x = W / 2, .y = 200, .size = 40, .color = kWhite});
  newLabel(keypad, LabelDef{.text = "请输入在原来的设备上显示的8位继承码。", .x = W / 2, .y = 260, .size = 24, .color = kWhite});
  code = newLabel(keypad, LabelDef{.text = slots(typed), .x = W / 2, .y = 340, .size = 56, .color = kWhite});
  code->name = "transfer_entry_code";

  const double left = W / 2 - (kColumns * kKeyW + (kColumns - 1) * kKeyGap) / 2 + kKeyW / 2;
  const double top = 440;
  const std::size_t count = std::strlen(ProgressModel::codeAlphabet);
  for (std::size_t i = 0; i < count; ++i) {
    std::string ch(1, ProgressModel::codeAlphabet[i]);
    double x = left + static_cast<double>(i % kColumns) * (kKeyW + kKeyGap);
    double y = top + static_cast<double>(i / kColumns) * (kKeyH + kKeyGap);
    newPlateButton(keypad, *this, tapEvent, "key-" + ch, ch, x, y, kKeyW, kKeyH, kGreyKey, 40);
  }
  // The last row: delete on the last free key, then cancel and confirm below.
  double lastY = top + static_cast<double>((count - 1) / kColumns) * (kKeyH + kKeyGap);
  newPlateButton(keypad, *this, tapEvent, "delete", "删除", left + (kColumns - 1) * (kKeyW + kKeyGap), lastY, kKeyW,
                 kKeyH, kGreyKey, 28);
  double actionY = lastY + kKeyH + 50;
  newPlateButton(keypad, *this, tapEvent, "cancel", "取消", W / 2 - 140, actionY, 240, 90, kGreyKey);
  newPlateButton(keypad, *this, tapEvent, "ok", "确定", W / 2 + 140, actionY, 240, 90, kPink);
}

void TransferEntryView::setCode(const std::string& typed) {
  if (code) code->setText(slots(typed));
}

void TransferEntryView::hideKeypad() {
  if (keypad) keypad->removeSelf();
  keypad = nullptr;
  code = nullptr;
}

void TransferEntryView::destroy() {
  hideKeypad();
  if (choices) choices->removeSelf();
  choices = nullptr;
}

}  // namespace velmora::game
