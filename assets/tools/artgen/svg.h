// SVG text building for the picture generator: a document with a fixed canvas and the handful of
// elements the drawing code needs, written as strings so a picture is plain data until librsvg draws it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace artgen {

/// A number as SVG wants it: at most two decimals, no trailing zeros, never exponent notation.
std::string num(double value);

/// Text with the XML special characters escaped.
std::string escape(std::string_view text);

/// One SVG document of width x height user units; the rasteriser scales it to the picture size.
class Svg {
 public:
  Svg(double width, double height);
  Svg& add(std::string_view element);
  Svg& def(std::string_view element);
  std::string str() const;
  double width() const { return width_; }
  double height() const { return height_; }

 private:
  double width_;
  double height_;
  std::string defs_;
  std::string body_;
};

/// Paint of an element: fill, optional outline and extra attributes (already formatted).
struct Paint {
  Paint(std::string fillColour = "none", std::string strokeColour = "", double width = 0, std::string more = "")
      : fill(std::move(fillColour)), stroke(std::move(strokeColour)), strokeWidth(width), extra(std::move(more)) {}
  Paint(const char* fillColour) : Paint(std::string(fillColour)) {}
  std::string fill;
  std::string stroke;
  double strokeWidth;
  std::string extra;
};

std::string rect(double x, double y, double w, double h, double radius, const Paint& paint);
std::string circle(double cx, double cy, double r, const Paint& paint);
std::string ellipse(double cx, double cy, double rx, double ry, const Paint& paint);
std::string path(std::string_view d, const Paint& paint);
std::string line(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
                 std::string_view extra = "");
std::string group(std::string_view content, std::string_view transform = "", std::string_view extra = "");

/// Text centred (or anchored) at x, baseline y; bold CJK face with DejaVu as fallback for symbols.
struct TextStyle {
  double size = 24;
  std::string fill = "#4a3440";
  std::string anchor = "middle";
  std::string outline;       ///< colour of a halo drawn beneath the fill, empty for none
  double outlineWidth = 0;
  std::string weight = "bold";
  std::string extra;
};
std::string text(double x, double y, std::string_view content, const TextStyle& style);

/// Gradients: stops are (offset 0..1, colour[, opacity]).
struct Stop {
  Stop(double at, std::string c, double alpha = 1) : offset(at), colour(std::move(c)), opacity(alpha) {}
  double offset;
  std::string colour;
  double opacity;
};
std::string linearGradient(std::string_view id, double x1, double y1, double x2, double y2,
                           const std::vector<Stop>& stops);
std::string radialGradient(std::string_view id, double cx, double cy, double r, const std::vector<Stop>& stops);

/// Small path builders.
std::string polygonPath(const std::vector<std::pair<double, double>>& points);
std::string starPath(double cx, double cy, double outer, double inner, int points = 5, double rotation = 0);
std::string heartPath(double cx, double cy, double size);

}  // namespace artgen
