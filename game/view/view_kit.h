// Small pieces the album and its detail popups are built from: labels in the game's bold grey,
// embossed labels, shrinking a label to a width, invisible touch areas that announce their value
// on a view, and the screen-centred group the popups grow from.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>
#include <string>

namespace velmora::game {

inline constexpr engine::Color kGrey80{80, 80, 80, 255};

struct LabelDef {
  std::string text;
  double x = 0;
  double y = 0;
  double size = 30;
  engine::Color color = kGrey80;
  bool bold = true;
  bool embossed = false;
  /// Wrap width; 0 keeps one line.
  double width = 0;
  engine::TextAlign align = engine::TextAlign::center;
};

/// A label centred on (x, y) (anchors 0.5); left-aligned labels are placed by their left edge.
std::shared_ptr<engine::Text> newLabel(const engine::GroupPtr& parent, const LabelDef& def);
/// Scales the label down (never up) so that it is at most `width` wide.
void shrinkToFit(engine::Text& label, double width);
/// Narrows a label to `factor` of its width (numbers read tighter this way).
void narrow(engine::Text& label, double factor);

/// An invisible w × h area centred on (x, y) that takes taps: it plays the push sound, announces
/// {name = eventName, value, params} on `view` and consumes the tap.
std::shared_ptr<engine::Rect> newTouchArea(const engine::GroupPtr& parent, EventObject& view,
                                           const std::string& eventName, const std::string& value, double x,
                                           double y, double w, double h, const Json& params = nullptr);

/// A group at the screen centre holding a child group whose coordinates are screen coordinates:
/// scaling the outer one grows the contents around the screen centre.
struct CentredLayer {
  engine::GroupPtr outer;
  engine::GroupPtr inner;
};
CentredLayer newCentredLayer(const engine::GroupPtr& parent);

/// A picture that was found (the image loader gives an empty group for a missing one).
bool isPicture(const engine::DisplayObjectPtr& object);

}  // namespace velmora::game
