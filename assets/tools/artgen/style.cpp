/*
 * Builds the shared plates, buttons, labels and panels by layering the basic SVG shapes and
 * returning them as text. Depth comes from paint order: a darker copy first, the face over it,
 * then a translucent white highlight. shade derives the darker and lighter tones from one base
 * colour, so callers pass a single fill. The functions return markup for the caller to add; panel
 * also writes a gradient into the caller's Svg.
 */
#include "style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace artgen {

// Up to factor 1 each channel is multiplied; above 1 it moves that share of the way to 255,
// reaching white at 2. Results are truncated: #ffb3c7 at 1.15 gives 179 + 76 * 0.15 = 190.4, so
// 190, and 199 + 56 * 0.15 = 207.4, so 207, hence #ffbecf. Channels that cannot be parsed count as
// 0.
std::string shade(const std::string& hex, double factor) {
  unsigned r = 0, g = 0, b = 0;
  std::sscanf(hex.c_str(), "#%02x%02x%02x", &r, &g, &b);
  auto channel = [factor](unsigned c) {
    const double v = factor <= 1 ? c * factor : c + (255 - c) * (factor - 1);
    return static_cast<unsigned>(std::clamp(v, 0.0, 255.0));
  };
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel(r), channel(g), channel(b));
  return buffer;
}

std::string plate(double x, double y, double w, double h, double radius, const std::string& fill, double outline) {
  std::string out = rect(x, y, w, h, radius, {fill, colour::ink, outline});
  // The highlight ends at 38% of the height: with h 100 and outline 4 the inset is 7 and the
  // highlight 31 tall. The max calls keep its height and radius from going negative on small
  // plates.
  const double inset = outline + 3;
  out += rect(x + inset, y + inset, w - 2 * inset, std::max(0.0, h * 0.38 - inset), std::max(0.0, radius - inset),
              {"#ffffff", "", 0, "opacity=\"0.35\""});
  return out;
}

// The parameter is called text here because one called label would hide the label function used
// below. An empty text draws no label.
std::string button(double x, double y, double w, double h, const std::string& fill, std::string_view text,
                   double labelSize, double outline) {
  // The face is shorter than the base by edge, which leaves a dark strip at the bottom: 9 for h
  // 100, and 4 up to h 44. Up to h 56 the radius is h / 2 and the ends are fully round.
  const double edge = std::max(4.0, h * 0.09);
  const double r = std::min(h / 2, 28.0);
  std::string out = rect(x, y, w, h, r, {shade(fill, 0.72), colour::ink, outline});
  out += rect(x, y, w, h - edge, r, {fill, colour::ink, outline});
  out += rect(x + outline + 6, y + outline + 3, w - 2 * (outline + 6), (h - edge) * 0.32, r * 0.6,
              {"#ffffff", "", 0, "opacity=\"0.45\""});
  // y is the text baseline, so 0.36 of the size is added to the face's middle to centre the
  // letters by eye.
  if (!text.empty()) out += label(x + w / 2, y + (h - edge) / 2 + labelSize * 0.36, text, labelSize);
  return out;
}

std::string roundButton(double cx, double cy, double r, const std::string& fill, double outline) {
  std::string out = circle(cx, cy + r * 0.08, r, {shade(fill, 0.72), colour::ink, outline});
  out += circle(cx, cy, r, {fill, colour::ink, outline});
  out += ellipse(cx, cy - r * 0.45, r * 0.6, r * 0.28, {"#ffffff", "", 0, "opacity=\"0.45\""});
  return out;
}

std::string label(double x, double y, std::string_view content, double size, const std::string& fill,
                  const std::string& halo, std::string_view anchor) {
  TextStyle style;
  style.size = size;
  style.fill = fill;
  style.anchor = std::string(anchor);
  style.outline = halo;
  // Half of this stroke lies outside the letters: size 36 gives 7.92, so just under 4 of halo
  // shows.
  style.outlineWidth = std::max(4.0, size * 0.22);
  return text(x, y, content, style);
}

// anchor comes before fill here but after it in label; both accept string literals, so a swap
// still compiles.
std::string inkText(double x, double y, std::string_view content, double size, std::string_view anchor,
                    const std::string& fill) {
  TextStyle style;
  style.size = size;
  style.fill = fill;
  style.anchor = std::string(anchor);
  return text(x, y, content, style);
}

// Add the result to the same svg that is passed in, since the ribbon's fill refers to a gradient
// defined there. The id is fixed, so titled panels in one document should share an accent. The
// ribbon rises above y and the shadow ends 4 below y + h, so leave room for both.
std::string panel(Svg& svg, double x, double y, double w, double h, std::string_view title, const std::string& accent) {
  std::string out;
  // Soft shadow, body, dotted trim.
  out += rect(x + 6, y + 10, w - 6, h - 6, 36, {"#000000", "", 0, "opacity=\"0.18\""});
  out += rect(x + 3, y + 3, w - 6, h - 8, 34, {colour::paper, colour::ink, kOutline});
  out += rect(x + 16, y + 16, w - 32, h - 36, 24,
              {"none", shade(accent, 1.0), 3, "stroke-dasharray=\"2 10\" opacity=\"0.9\""});
  if (!title.empty()) {
    // size() counts bytes, and a Chinese character takes 3 in UTF-8, so each gets 48 units: four
    // characters give 40 + 192 + 60 = 292, capped at w - 60. The ribbon's tails are drawn before
    // the band so that it covers their inner ends.
    const double rw = std::min(w - 60, 40.0 + 48.0 * static_cast<double>(title.size()) / 3.0 + 60);
    const double rx = x + (w - rw) / 2;
    svg.def(linearGradient("ribbon", 0, 0, 0, 1, {{0, shade(accent, 1.15)}, {1, accent}}));
    out += path("M" + num(rx - 24) + " " + num(y + 14) + " L" + num(rx + 6) + " " + num(y + 14) + " L" +
                    num(rx + 6) + " " + num(y + 74) + " L" + num(rx - 24) + " " + num(y + 74) + " L" +
                    num(rx - 8) + " " + num(y + 44) + " Z",
                {shade(accent, 0.8), colour::ink, kThinOutline});
    out += path("M" + num(rx + rw + 24) + " " + num(y + 14) + " L" + num(rx + rw - 6) + " " + num(y + 14) + " L" +
                    num(rx + rw - 6) + " " + num(y + 74) + " L" + num(rx + rw + 24) + " " + num(y + 74) + " L" +
                    num(rx + rw + 8) + " " + num(y + 44) + " Z",
                {shade(accent, 0.8), colour::ink, kThinOutline});
    out += rect(rx, y - 2, rw, 70, 22, {"url(#ribbon)", colour::ink, kOutline});
    out += label(x + w / 2, y + 46, title, 36);
  }
  return out;
}

std::string sparkle(double cx, double cy, double s, const std::string& fill) {
  // Control points this close to the centre pull the sides inwards; a larger share makes the
  // sparkle fatter.
  const double t = s * 0.22;
  return path("M" + num(cx) + " " + num(cy - s) + " Q" + num(cx + t) + " " + num(cy - t) + " " + num(cx + s) + " " +
                  num(cy) + " Q" + num(cx + t) + " " + num(cy + t) + " " + num(cx) + " " + num(cy + s) + " Q" +
                  num(cx - t) + " " + num(cy + t) + " " + num(cx - s) + " " + num(cy) + " Q" + num(cx - t) + " " +
                  num(cy - t) + " " + num(cx) + " " + num(cy - s) + " Z",
              {fill});
}

// size is the label's font size, not the button's.
std::string lineButton(double x, double y, double w, double h, double size) {
  return button(x, y, w, h, "#52c873", "LINE", size);
}

std::string twitterButton(double x, double y, double w, double h, double size) {
  return button(x, y, w, h, "#4aa8ec", "Twitter", size);
}

}  // namespace artgen
