// Letterbox geometry of the desktop window: where the content area lands in the window's pixels and
// how a pointer position maps back to content units. Computed by hand because the renderer's own
// logical-size scaling was off by a pixel after a resize, and taps must land where they are drawn.
#pragma once

#include <velmora/engine/geometry.h>

namespace velmora::engine::sdl {

/// The viewport of the content area inside an output of `outputW` × `outputH` pixels.
struct Letterbox {
  double contentW = 640;
  double contentH = 1136;
  int outputW = 640;
  int outputH = 1136;
  /// Output pixels per content unit (the same on both axes: letterbox never stretches).
  double scale = 1;
  /// Top-left corner and size of the content area in output pixels; the rest is bars.
  int viewX = 0;
  int viewY = 0;
  int viewW = 640;
  int viewH = 1136;

  /// Fits `contentW` × `contentH` centred into the output with bars on the short sides.
  static Letterbox fit(double contentW, double contentH, int outputW, int outputH);

  /// Output pixel → content units (points in the bars map outside 0..contentW / 0..contentH).
  Point toContent(Point output) const;
  /// Content units → output pixels.
  Point toOutput(Point content) const;
  /// True when the content point lies on the content area (not on a bar).
  bool contains(Point content) const;
};

/// The default window size: the content's aspect, as large as fits in 90 % of the usable desktop
/// (`usableW` × `usableH`), never larger than the content itself at scale 1.
void defaultWindowSize(double contentW, double contentH, int usableW, int usableH, int& w, int& h);

}  // namespace velmora::engine::sdl
