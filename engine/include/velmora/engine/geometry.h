#pragma once
/// \file
/// Plain value types shared by the whole engine: colours on the game's 0–255 scale, points,
/// axis-aligned bounds in content coordinates and the 2D affine transform of the display tree.

#include <algorithm>

namespace velmora::engine {

/// A colour with 0–255 components, as the game states colours. Alpha 255 is opaque.
struct Color {
  int r = 255;
  int g = 255;
  int b = 255;
  int a = 255;

  /// A grey level (the game's single-number colour form).
  static constexpr Color grey(int level, int alpha = 255) { return {level, level, level, alpha}; }
  friend bool operator==(const Color&, const Color&) = default;
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// Axis-aligned bounds (xMin ≤ xMax, yMin ≤ yMax). An empty group has all four at its origin.
struct Bounds {
  double xMin = 0;
  double yMin = 0;
  double xMax = 0;
  double yMax = 0;

  double width() const { return xMax - xMin; }
  double height() const { return yMax - yMin; }
  bool contains(Point p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
  /// The smallest bounds holding both.
  Bounds united(const Bounds& o) const {
    return {std::min(xMin, o.xMin), std::min(yMin, o.yMin), std::max(xMax, o.xMax), std::max(yMax, o.yMax)};
  }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

/// Affine transform mapping local (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  /// Translate, then rotate (degrees, clockwise on screen), then scale: the order of the display tree.
  static Transform make(double x, double y, double rotationDegrees, double xScale, double yScale);
  Transform operator*(const Transform& rhs) const;
  Point apply(Point p) const;
  /// The inverse; a degenerate transform (a zero scale) yields an inverse that maps everything to NaN.
  Transform inverse() const;
  /// Bounds of the transformed rectangle.
  Bounds apply(const Bounds& local) const;
};

}  // namespace velmora::engine
