/*
 * Lays out three pictures as a bar and fills it by resizing only the middle one. createProgressBar
 * must run before reloadProgressBar, which uses the stored width and pieces. Until the first
 * reload the middle is 1 wide.
 */
#include "game/controller/loading.h"

#include "game/module/display.h"
#include "game/module/platform.h"

#include <algorithm>

namespace velmora::game {

namespace {
engine::DisplayObjectPtr piece(const engine::GroupPtr& parent, const std::string& image, double w, double h) {
  engine::DisplayObjectPtr picture = newImage(parent, image);
  picture->width = w;
  picture->height = h;
  return picture;
}
}  // namespace

std::shared_ptr<ProgressBar> newProgressBar() { return std::make_shared<ProgressBar>(); }

engine::GroupPtr ProgressBar::createProgressBar(const ProgressBarOptions& options) {
  width = options.width;
  height = options.height;
  group = display().newGroup(options.group);
  left = piece(group, options.leftImage, 2, 16);
  left->anchorX = 0.5;
  left->anchorY = 0.5;
  left->x = 0;
  left->y = 0;
  center = piece(group, options.centerImage, 1, 16);
  center->anchorX = 0;
  center->anchorY = 0.5;
  center->x = 0;
  center->y = 0;
  right = piece(group, options.rightImage, 2, 16);
  right->anchorX = 0.5;
  right->anchorY = 0.5;
  right->x = center->x + center->width;
  right->y = 0;
  // Puts the middle of the full bar at 120 in the parent: width 200 gives x 20.
  group->x = 120 - width / 2;
  group->y = options.y;
  return group;
}

void ProgressBar::reloadProgressBar(const Json& count, const Json& sum) {
  double c = toNumber(count).value_or(Json(0)).get<double>();
  double s = toNumber(sum).value_or(Json(0)).get<double>();
  // With width 200, 3 of 4 gives ratio 0.75 and a middle 150 wide. A sum of 0 or less isn't
  // divided by: a count above 0 shows full, otherwise empty.
  double ratio = s > 0 ? std::min(c / s, 1.0) : (c > 0 ? 1.0 : 0.0);
  if (ratio < 0) ratio = 0;
  center->width = width * ratio;
  center->x = 0;
  right->x = center->width;
}

}  // namespace velmora::game
