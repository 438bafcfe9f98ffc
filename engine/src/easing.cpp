/*
 * Turns the progress of an animation into an eased fraction and names the curves. Every curve
 * starts at 0 and ends at 1, apart from rounding; the "back" curves leave that range on the way.
 */
#include "velmora/engine/easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::engine {
namespace {

// The usual "back" overshoot constant: about 10 % past the end.
constexpr double backS = 1.70158;

// Dips below zero first: at 0.5 it gives about -0.088. `outBack` is its mirror and gives about
// 1.088 there.
double inBack(double t) { return t * t * ((backS + 1) * t - backS); }
double outBack(double t) {
  const double u = t - 1;
  return u * u * ((backS + 1) * u + backS) + 1;
}

}  // namespace

double ease(Easing easing, double t) {
  // Progress outside the range holds the start or end value.
  t = std::clamp(t, 0.0, 1.0);
  switch (easing) {
    case Easing::linear: return t;
    case Easing::inQuad: return t * t;
    case Easing::outQuad: return t * (2 - t);
    // Both halves give 0.5 at the middle, so the curve has no jump.
    case Easing::inOutQuad: return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Easing::inCubic: return t * t * t;
    case Easing::outCubic: {
      const double u = t - 1;
      return u * u * u + 1;
    }
    case Easing::inOutCubic: {
      if (t < 0.5) return 4 * t * t * t;
      const double u = 2 * t - 2;
      return 0.5 * u * u * u + 1;
    }
    case Easing::inBack: return inBack(t);
    case Easing::outBack: return outBack(t);
    // Each half runs a full curve at half height: 0.75 becomes `outBack(0.5)`, halved and raised
    // by 0.5, about 1.044.
    case Easing::inOutBack: return t < 0.5 ? 0.5 * inBack(2 * t) : 0.5 * outBack(2 * t - 1) + 0.5;
    case Easing::inSine: return 1 - std::cos(t * std::numbers::pi / 2);
    case Easing::outSine: return std::sin(t * std::numbers::pi / 2);
    case Easing::inOutSine: return 0.5 * (1 - std::cos(std::numbers::pi * t));
    // The formula alone would start at 2^-10, about 0.001, so the start is set exactly; `outExpo`
    // does the same for its end.
    case Easing::inExpo: return t == 0 ? 0 : std::pow(2, 10 * (t - 1));
    case Easing::outExpo: return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
  }
  // Reached only by a value outside the enum, which moves linearly; `easingName` falls back to the
  // same curve.
  return t;
}

std::string_view easingName(Easing easing) {
  switch (easing) {
    case Easing::linear: return "linear";
    case Easing::inQuad: return "inQuad";
    case Easing::outQuad: return "outQuad";
    case Easing::inOutQuad: return "inOutQuad";
    case Easing::inCubic: return "inCubic";
    case Easing::outCubic: return "outCubic";
    case Easing::inOutCubic: return "inOutCubic";
    case Easing::inBack: return "inBack";
    case Easing::outBack: return "outBack";
    case Easing::inOutBack: return "inOutBack";
    case Easing::inSine: return "inSine";
    case Easing::outSine: return "outSine";
    case Easing::inOutSine: return "inOutSine";
    case Easing::inExpo: return "inExpo";
    case Easing::outExpo: return "outExpo";
  }
  return "linear";
}

}  // namespace velmora::engine
