/*
 * Writes SVG as plain strings. The shape functions each return one element, or two for outlined
 * text, and the path helpers return only the data for a d attribute. Svg collects elements in two
 * buffers, definitions and body, and str wraps them into a document. Numbers pass through num and
 * visible text through escape, while colours, ids, path data and extra attributes are inserted as
 * given, so callers must supply them in valid form.
 */
#include "svg.h"

#include <cmath>
#include <cstdio>

namespace artgen {

// Keeps two decimals at most: 12.50 becomes 12.5 and 100.00 becomes 100. Finer values are lost, so
// a scale of 0.7333 is written as 0.73.
std::string num(double value) {
  // Without this, a tiny negative value would come out as -0.
  if (std::fabs(value) < 0.005) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string out = buffer;
  while (!out.empty() && out.back() == '0') out.pop_back();
  // The fixed two decimals make the zero stripping stop at the point, so the zeros of 100 survive;
  // then the bare point goes.
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// Works byte by byte, which is fine for UTF-8 because these four characters never occur inside a
// multibyte sequence.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

Svg::Svg(double width, double height) : width_(width), height_(height) {}

// Later elements paint over earlier ones. Returning *this lets calls be chained.
Svg& Svg::add(std::string_view element) {
  body_ += element;
  body_ += '\n';
  return *this;
}

// Definitions have their own buffer and come out ahead of the body, so def may be called before or
// after the add that uses its id.
Svg& Svg::def(std::string_view element) {
  defs_ += element;
  defs_ += '\n';
  return *this;
}

// The viewBox equals the size, so one drawing unit is one pixel at natural size. Nothing is
// consumed, so more can be added and str called again.
std::string Svg::str() const {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                    num(width_) + "\" height=\"" + num(height_) + "\" viewBox=\"0 0 " + num(width_) + " " +
                    num(height_) + "\">\n";
  if (!defs_.empty()) out += "<defs>\n" + defs_ + "</defs>\n";
  out += body_;
  out += "</svg>\n";
  return out;
}

namespace {

// A stroke needs both a colour and a positive width; otherwise its attributes are left out and SVG
// draws none. extra goes last, as raw attributes.
std::string paintAttributes(const Paint& paint) {
  std::string out = " fill=\"" + paint.fill + "\"";
  if (!paint.stroke.empty() && paint.strokeWidth > 0) {
    out += " stroke=\"" + paint.stroke + "\" stroke-width=\"" + num(paint.strokeWidth) +
           "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
  }
  if (!paint.extra.empty()) out += " " + paint.extra;
  return out;
}

}  // namespace

// Only rx is written; SVG then uses it for ry too and limits each to half the side, so an
// oversized radius gives round ends.
std::string rect(double x, double y, double w, double h, double radius, const Paint& paint) {
  return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" rx=\"" +
         num(radius) + "\"" + paintAttributes(paint) + "/>";
}

std::string circle(double cx, double cy, double r, const Paint& paint) {
  return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\"" + paintAttributes(paint) + "/>";
}

std::string ellipse(double cx, double cy, double rx, double ry, const Paint& paint) {
  return "<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" rx=\"" + num(rx) + "\" ry=\"" + num(ry) + "\"" +
         paintAttributes(paint) + "/>";
}

std::string path(std::string_view d, const Paint& paint) {
  return "<path d=\"" + std::string(d) + "\"" + paintAttributes(paint) + "/>";
}

// Round caps extend the line by half its width beyond both end points.
std::string line(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
                 std::string_view extra) {
  return "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) +
         "\" stroke=\"" + stroke + "\" stroke-width=\"" + num(width) + "\" stroke-linecap=\"round\" " +
         std::string(extra) + "/>";
}

// content must be finished markup, as it is not escaped. An empty transform or extra is left out.
std::string group(std::string_view content, std::string_view transform, std::string_view extra) {
  std::string out = "<g";
  if (!transform.empty()) out += " transform=\"" + std::string(transform) + "\"";
  if (!extra.empty()) out += " " + std::string(extra);
  out += ">\n";
  out += content;
  out += "</g>";
  return out;
}

std::string text(double x, double y, std::string_view content, const TextStyle& style) {
  std::string attributes = " x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-family=\"Noto Sans CJK SC, DejaVu Sans\"" +
                           " font-size=\"" + num(style.size) + "\" font-weight=\"" + style.weight +
                           "\" text-anchor=\"" + style.anchor + "\"";
  if (!style.extra.empty()) attributes += " " + style.extra;
  std::string out;
  // SVG paints a stroke over its own fill, so a single outlined element would have its letters
  // eaten by the halo. The halo is therefore a separate copy underneath, and both copies share the
  // same attributes so that they line up.
  if (!style.outline.empty() && style.outlineWidth > 0) {
    out += "<text" + attributes + " fill=\"" + style.outline + "\" stroke=\"" + style.outline + "\" stroke-width=\"" +
           num(style.outlineWidth) + "\" stroke-linejoin=\"round\">" + escape(content) + "</text>";
  }
  out += "<text" + attributes + " fill=\"" + style.fill + "\">" + escape(content) + "</text>";
  return out;
}

namespace {

std::string stops(const std::vector<Stop>& list) {
  std::string out;
  for (const Stop& s : list) {
    out += "<stop offset=\"" + num(s.offset) + "\" stop-color=\"" + s.colour + "\"";
    if (s.opacity < 1) out += " stop-opacity=\"" + num(s.opacity) + "\"";
    out += "/>";
  }
  return out;
}

}  // namespace

// The coordinates are fractions of the painted shape's box, SVG's default: 0, 0, 0, 1 runs from
// top to bottom whatever the shape's size. Use it through def and a fill of url(#id).
std::string linearGradient(std::string_view id, double x1, double y1, double x2, double y2,
                           const std::vector<Stop>& list) {
  return "<linearGradient id=\"" + std::string(id) + "\" x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" +
         num(x2) + "\" y2=\"" + num(y2) + "\">" + stops(list) + "</linearGradient>";
}

std::string radialGradient(std::string_view id, double cx, double cy, double r, const std::vector<Stop>& list) {
  return "<radialGradient id=\"" + std::string(id) + "\" cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" +
         num(r) + "\">" + stops(list) + "</radialGradient>";
}

// The first point becomes a move, the rest lines, and Z closes the outline, so the first point
// need not be repeated.
std::string polygonPath(const std::vector<std::pair<double, double>>& points) {
  std::string d;
  for (size_t i = 0; i < points.size(); ++i) {
    d += (i == 0 ? "M" : "L") + num(points[i].first) + " " + num(points[i].second) + " ";
  }
  return d + "Z";
}

std::string starPath(double cx, double cy, double outer, double inner, int points, double rotation) {
  std::vector<std::pair<double, double>> corners;
  for (int i = 0; i < points * 2; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    // y grows downwards, so subtracting a quarter turn puts the first tip at the top. Outer and
    // inner corners alternate: five points make ten corners, 36 degrees apart. rotation is in
    // radians.
    const double a = rotation - M_PI / 2 + i * M_PI / points;
    corners.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return polygonPath(corners);
}

std::string heartPath(double cx, double cy, double s) {
  // A heart s wide, its notch at (cx, cy - 0.25 s) and its point at (cx, cy + 0.45 s).
  const double h = s / 2;
  // Four curves run from the point up the left side, over to the notch, and back down the right.
  // The halves mirror each other about cx, so a control point changed on one side needs the same
  // change on the other. The width is exactly s: a heart of 26 spans 13 to each side.
  return "M" + num(cx) + " " + num(cy + 0.45 * s) + " C" + num(cx - 0.2 * s) + " " + num(cy + 0.3 * s) + " " +
         num(cx - h) + " " + num(cy + 0.1 * s) + " " + num(cx - h) + " " + num(cy - 0.1 * s) + " C" + num(cx - h) +
         " " + num(cy - 0.38 * s) + " " + num(cx - 0.1 * s) + " " + num(cy - 0.42 * s) + " " + num(cx) + " " +
         num(cy - 0.22 * s) + " C" + num(cx + 0.1 * s) + " " + num(cy - 0.42 * s) + " " + num(cx + h) + " " +
         num(cy - 0.38 * s) + " " + num(cx + h) + " " + num(cy - 0.1 * s) + " C" + num(cx + h) + " " +
         num(cy + 0.1 * s) + " " + num(cx + 0.2 * s) + " " + num(cy + 0.3 * s) + " " + num(cx) + " " +
         num(cy + 0.45 * s) + " Z";
}

}  // namespace artgen
