// The picture button (Module.btn.btn, global `btn`): a picture that darkens while touched, with an
// optional label and an invisible touch area above both (the picture grown by 10 on every side
// unless `fillter` or `filter` gives one; `fillter` wins).
#pragma once

#include <velmora/engine/display.h>
#include <velmora/engine/geometry.h>

#include "game/module/library.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace velmora::game {

struct PushImageOptions {
  std::string image;
  BaseFolder dir = BaseFolder::Resource;
  double x = 0;
  double y = 0;
  std::optional<std::array<double, 2>> imageScale;
  int horizontal = 0;  ///< 1 mirrors the picture left to right
  std::optional<double> focusX;
  std::optional<double> focusY;
  std::optional<std::string> str;
  std::string font{engine::systemFont};
  double fontSize = 25;
  std::optional<double> strX;
  std::optional<double> strY;
  std::optional<engine::Color> fontColor;
  /// (left, top, width, height) of the touch area.
  std::optional<std::array<double, 4>> fillter;
  std::optional<std::array<double, 4>> filter;
  std::function<void()> action;
  engine::GroupPtr group;
  /// Tap value carried by the touch area, so drivers can find the button.
  std::string value;
};

struct PushImage {
  engine::GroupPtr group;
  engine::DisplayObjectPtr picture;
  std::shared_ptr<engine::Text> label;
  std::shared_ptr<engine::Rect> touchArea;
};

PushImage newPushImage(const PushImageOptions& options);

}  // namespace velmora::game
