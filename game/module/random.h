// The game's one source of chance (the game's `math.random`): every draw in the game comes from
// here so a test or a scripted run can seed it and replay the same choices.
#pragma once

#include <cstdint>

namespace velmora::game::random {

/// A whole number from lo to hi inclusive, uniformly.
std::int64_t between(std::int64_t lo, std::int64_t hi);

/// Restarts the sequence; the game seeds from the wall clock at start-up.
void seed(std::uint64_t value);

}  // namespace velmora::game::random
