/*
 * Loads a picture through newImage, then moves its anchor so that x and y name the anchor's point;
 * newCentredImage is the same call with both anchors at a half.
 */
#include "game/view/anchored_image.h"

#include "game/module/display.h"

namespace velmora::game {

engine::DisplayObjectPtr newAnchoredImage(const engine::GroupPtr& parent, const std::string& path, double anchorX,
                                          double anchorY, double x, double y) {
  engine::DisplayObjectPtr picture = newImage(parent, path);
  // Anchors are fractions of the picture's size: 0.5 and 1 put its bottom centre on (x, y).
  picture->anchorX = anchorX;
  picture->anchorY = anchorY;
  picture->x = x;
  picture->y = y;
  return picture;
}

engine::DisplayObjectPtr newCentredImage(const engine::GroupPtr& parent, const std::string& path, double x, double y) {
  return newAnchoredImage(parent, path, 0.5, 0.5, x, y);
}

}  // namespace velmora::game
