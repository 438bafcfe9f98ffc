/*
 * Builds, combines and inverts 2D affine transforms. A point maps to x' = a*x + c*y + tx and y' =
 * b*x + d*y + ty, and the formulas here share that layout.
 */
#include "velmora/engine/geometry.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace velmora::engine {

Transform Transform::make(double x, double y, double rotationDegrees, double xScale, double yScale) {
  double c = 1;
  double s = 0;
  if (rotationDegrees != 0) {
    const double rad = rotationDegrees * std::numbers::pi / 180.0;
    c = std::cos(rad);
    s = std::sin(rad);
  }
  return {c * xScale, s * xScale, -s * yScale, c * yScale, x, y};
}

// Applies r first and this transform second.
Transform Transform::operator*(const Transform& r) const {
  return {a * r.a + c * r.b,       b * r.a + d * r.b,       a * r.c + c * r.d,
          b * r.c + d * r.d,       a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
}

Point Transform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

Transform Transform::inverse() const {
  const double det = a * d - b * c;
  // A scale of 0 on either axis lands here; comparisons such as < with the resulting NaN
  // coordinates are false.
  if (det == 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan, nan, nan, nan};
  }
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// Rotation can make any corner the outermost one, so all four are mapped: a 1 x 1 box turned by 45
// degrees gives one about 1.41 wide.
Bounds Transform::apply(const Bounds& l) const {
  const Point p[4] = {apply(Point{l.xMin, l.yMin}), apply(Point{l.xMax, l.yMin}), apply(Point{l.xMin, l.yMax}),
                      apply(Point{l.xMax, l.yMax})};
  Bounds out{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const Point& q : p) out = out.united(Bounds{q.x, q.y, q.x, q.y});
  return out;
}

}  // namespace velmora::engine
