/*
 * Helpers that create display objects under a given parent and set them up in one call, plus two
 * that rescale an existing label. They keep no state of their own; what ties a touch area to its
 * view is the listener placed on it.
 */
#include "game/view/view_kit.h"

#include "game/controller/sound.h"
#include "game/module/main_config.h"
#include "game/module/platform.h"

#include <velmora/engine/platform.h>

#include <algorithm>

namespace velmora::game {

std::shared_ptr<engine::Text> newLabel(const engine::GroupPtr& parent, const LabelDef& def) {
  std::shared_ptr<engine::Text> label = display().newText(engine::TextDef{
      .parent = parent,
      .text = def.text,
      .x = def.x,
      .y = def.y,
      .width = def.width,
      .font = std::string(def.bold ? engine::systemFontBold : engine::systemFont),
      .fontSize = def.size,
      .align = def.align,
      .color = def.color,
  });
  label->embossed = def.embossed;
  if (def.align == engine::TextAlign::left) label->anchorX = 0;
  return label;
}

void shrinkToFit(engine::Text& label, double width) {
  // The second test keeps an empty label out of the division below. A label 300 wide with a limit
  // of 240 gets the scale 0.8 on both axes, so its proportions hold.
  if (label.width <= width || label.width <= 0) return;
  double scale = width / label.width;
  label.xScale = scale;
  label.yScale = scale;
}

// Sets the horizontal scale outright, so it replaces the one shrinkToFit() chose rather than
// multiplying it.
void narrow(engine::Text& label, double factor) { label.xScale = factor; }

std::shared_ptr<engine::Rect> newTouchArea(const engine::GroupPtr& parent, EventObject& view,
                                           const std::string& eventName, const std::string& value, double x,
                                           double y, double w, double h, const Json& params) {
  std::shared_ptr<engine::Rect> area = display().newRect(parent, x, y, w, h);
  area->alpha = 0;
  area->isHitTestable = true;
  area->value = value;
  // The view is held by reference and must outlive the area's listener; the name, value and params
  // are copies.
  area->addEventListener("tap", [&view, eventName, value, params](const engine::TouchEvent& touch) {
    sound().play("push");
    Event tapped(eventName, Json{{"value", value}, {"params", params}});
    tapped.target = touch.target;
    view.dispatchEvent(tapped);
    return true;
  });
  area->addEventListener("touch", [](const engine::TouchEvent&) { return true; });
  return area;
}

CentredLayer newCentredLayer(const engine::GroupPtr& parent) {
  const MainConfig& config = mainConfig();
  CentredLayer layer;
  layer.outer = display().newGroup(parent);
  layer.outer->x = config._W / 2;
  layer.outer->y = config._H / 2;
  layer.inner = display().newGroup(layer.outer);
  // The two offsets cancel out: on a 640 wide screen the outer group sits at 320 and the inner at
  // -320, so x = 0 inside is the screen's left edge.
  layer.inner->x = -config._W / 2;
  layer.inner->y = -config._H / 2;
  return layer;
}

bool isPicture(const engine::DisplayObjectPtr& object) {
  return object && object->kind() == engine::ObjectKind::image;
}

}  // namespace velmora::game
