#include "game/module/random.h"

#include "game/module/platform.h"

#include <velmora/engine/random.h>

namespace velmora::game::random {

namespace {
// Used before the platform exists (and by unit tests without one).
engine::Random& fallback() {
  static engine::Random generator{0x5eed};
  return generator;
}
engine::Random& source() { return hasPlatform() ? rng() : fallback(); }
}  // namespace

std::int64_t between(std::int64_t lo, std::int64_t hi) {
  if (hi <= lo) return lo;
  return source().next(lo, hi);
}

void seed(std::uint64_t value) { source().setSeed(value); }

}  // namespace velmora::game::random
