#pragma once
/// \file
/// Easing curves of transitions. Each maps progress t in [0, 1] to an eased fraction with
/// f(0) = 0 and f(1) = 1; the "back" curves leave [0, 1] on the way (overshoot or pull-back).

#include <string_view>

namespace velmora::engine {

enum class Easing {
  linear,
  inQuad,
  outQuad,
  inOutQuad,
  inCubic,
  outCubic,
  inOutCubic,
  inBack,     ///< pulls back first, then goes
  outBack,    ///< overshoots the end, then settles back
  inOutBack,
  inSine,
  outSine,
  inOutSine,
  inExpo,
  outExpo,
};

/// The eased fraction at progress t (clamped to [0, 1]).
double ease(Easing easing, double t);
std::string_view easingName(Easing easing);

}  // namespace velmora::engine
