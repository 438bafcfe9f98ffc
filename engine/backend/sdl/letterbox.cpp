#include "letterbox.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine::sdl {

Letterbox Letterbox::fit(double contentW, double contentH, int outputW, int outputH) {
  Letterbox box;
  box.contentW = contentW;
  box.contentH = contentH;
  box.outputW = std::max(outputW, 1);
  box.outputH = std::max(outputH, 1);
  box.scale = std::min(box.outputW / contentW, box.outputH / contentH);
  // Round the size, then centre with integer offsets so the bars differ by at most one pixel and
  // the mapping below uses exactly the rectangle that is drawn.
  box.viewW = std::clamp(static_cast<int>(std::lround(contentW * box.scale)), 1, box.outputW);
  box.viewH = std::clamp(static_cast<int>(std::lround(contentH * box.scale)), 1, box.outputH);
  box.viewX = (box.outputW - box.viewW) / 2;
  box.viewY = (box.outputH - box.viewH) / 2;
  return box;
}

Point Letterbox::toContent(Point output) const {
  return {(output.x - viewX) / scale, (output.y - viewY) / scale};
}

Point Letterbox::toOutput(Point content) const {
  return {viewX + content.x * scale, viewY + content.y * scale};
}

bool Letterbox::contains(Point content) const {
  return content.x >= 0 && content.y >= 0 && content.x < contentW && content.y < contentH;
}

void defaultWindowSize(double contentW, double contentH, int usableW, int usableH, int& w, int& h) {
  double scale = 1;
  if (usableW > 0 && usableH > 0) {
    scale = std::min({1.0, usableW * 0.9 / contentW, usableH * 0.9 / contentH});
  }
  w = std::max(1, static_cast<int>(std::lround(contentW * scale)));
  h = std::max(1, static_cast<int>(std::lround(contentH * scale)));
}

}  // namespace velmora::engine::sdl
