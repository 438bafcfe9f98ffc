#include "game/view/chara_view.h"

#include "game/controller/avatar.h"
#include "game/model/avatar_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/view/anchored_image.h"
#include "game/view/view_kit.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

namespace {
constexpr double kPopupHeight = 780;  // the shipped panel, when its picture is missing
constexpr double kNameBelowTop = 72;   // the centre of the panel's name plate
}

CharaView& chara_view() { return package::loaded<CharaView>(); }

CharaView::CharaView() {
  modelListener_ = makeListener([this](const Event& event) {
    if (event.is("avatar_model-get-finish")) update(event["data"]);
  });
}

// At shut-down the avatar model may be gone already; its listeners go with it.
CharaView::~CharaView() = default;

// Measured from the screen's middle: at 1136, with a panel 780 high, the top is at 178 and the
// bottom at 958. create loads popup before it asks, to get the real height.
double CharaView::popupTop() const {
  double h = popup && popup->height > 0 ? popup->height : kPopupHeight;
  return mainConfig()._H / 2 - h / 2;
}

double CharaView::popupBottom() const {
  double h = popup && popup->height > 0 ? popup->height : kPopupHeight;
  return mainConfig()._H / 2 + h / 2;
}

engine::GroupPtr CharaView::create(int id) {
  // An open popup is returned as it is, even for another id.
  if (group) return group;
  const MainConfig& config = mainConfig();
  const double W = config._W;
  const double H = config._H;
  group = display().newGroup();
  group->name = "chara_view";
  createBlackFilter(0, 0, W, H, group, engine::Color{0, 0, 0, 200});
  CentredLayer layer = newCentredLayer(group);
  engine::GroupPtr body = layer.inner;
  popup = newCentredImage(body, config.ImgDir + "album/avatar/chara_popup.png", W / 2, H / 2);
  popup->name = "chara_popup";
  // Made between the panel and the texts, so the figure that update inserts later lies over the
  // one and under the others.
  charaGroup = display().newGroup(body);
  charaGroup->name = "chara-" + std::to_string(id);
  // Her name on the popup's name plate: y 250 on the 1136 screen, 72 below the popup's top on any.
  nameText = newLabel(body, LabelDef{.text = "女友的名字", .x = W / 2, .y = popupTop() + kNameBelowTop, .size = 40});
  nameText->name = "chara_name";
  profileText = newLabel(
      body, LabelDef{.text = "女友的资料", .size = profileSize, .width = profileWrap, .align = engine::TextAlign::left});
  profileText->name = "chara_profile";
  // With a wrap of 172 the centre works out at W - 164, which puts the left edge 86 further left,
  // at W - 250.
  profileText->anchorX = 0.5;
  profileText->anchorY = 0;
  // The box's left edge at W − 250, as the 200-wide box centred on W − 150 has it.
  profileText->x = W - 150 - (profileBox - profileWrap) / 2;
  profileText->y = popupTop() + 190;
  double bottom = popupBottom();
  newTouchArea(body, *this, tapEvent, "twitter", W - 220, bottom - 160, 120, 80);
  newTouchArea(body, *this, tapEvent, "line", W - 100, bottom - 160, 120, 80);
  newTouchArea(body, *this, tapEvent, "close", W - 150, bottom - 70, 240, 80);

  growIn(layer.outer, [this] { dispatchEvent(Event{"chara_view-create-finish"}); });
  if (!listening_) {
    avatar_model().addEventListener(modelListener_);
    listening_ = true;
  }
  return group;
}

void CharaView::update(const Json& record) {
  if (!group || !record.is_object()) return;
  const MainConfig& config = mainConfig();
  std::optional<Json> id = toNumber(field(record, "id"));
  int stage = id ? static_cast<int>(id->get<double>()) : 1;
  Avatar& her = avatar();
  engine::GroupPtr figure = her.create(stage, true);
  charaGroup->insert(figure);
  if (her.avatar) {
    her.avatar->xScale = 0.7;
    her.avatar->yScale = 0.7;
    her.avatar->x = 0.3 * config._W;
    // Her growth picture's floor line is 140 above its bottom edge: it goes on the popup's floor.
    her.avatar->y = popupBottom() - 14 + 140 * 0.7;
  }
  const Json& name = field(record, "name");
  if (name.is_string() && !name.get<std::string>().empty()) {
    nameText->setText(name.get<std::string>());
    nameText->xScale = nameText->yScale = 1;
    shrinkToFit(*nameText, 450);
  }
  const Json& detail = field(record, "detail");
  if (detail.is_string() && !detail.get<std::string>().empty()) profileText->setText(detail.get<std::string>());
}

void CharaView::destroy() {
  if (listening_) {
    avatar_model().removeEventListener(modelListener_);
    listening_ = false;
  }
  if (!group) return;
  engine::GroupPtr closing = group;
  // Decided before charaGroup is cleared: the shared figure is taken along only if it still hangs
  // in this popup.
  engine::GroupPtr figure = charaGroup && avatar().group && avatar().group->parent() == charaGroup.get()
                                ? avatar().group
                                : nullptr;
  group = nullptr;
  charaGroup = nullptr;
  popup = nullptr;
  nameText = nullptr;
  profileText = nullptr;
  engine::TransitionDef fade{.time = 200, .alpha = 0.0, .easing = engine::Easing::inBack};
  fade.onComplete = [figure](const engine::DisplayObjectPtr& object) {
    // Her figure goes with the popup, unless another screen has made her anew meanwhile.
    if (figure && avatar().group == figure) avatar().destroy();
    object->removeSelf();
  };
  transitions().to(closing, std::move(fade));
}

}  // namespace velmora::game
