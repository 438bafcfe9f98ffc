/*
 * Makes a repeatable stream of random numbers from a 64-bit seed. setSeed() spreads the seed over
 * four state words, nextBits() advances them, and fractions and ranges are both cut from its
 * output. Each draw moves the shared state, so one extra call shifts all later results.
 */
#include "velmora/engine/random.h"

#include "velmora/engine/fatal.h"

namespace velmora::engine {
namespace {

std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Random::setSeed(std::uint64_t seed) {
  // splitmix() advances the local seed through its reference, so the four words differ even for
  // seed 0. An all-zero state would yield zeros forever.
  for (auto& s : state_) s = splitmix(seed);
}

// xoshiro256**: small, fast, and the same sequence everywhere.
std::uint64_t Random::nextBits() {
  const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

// Keeps the top 53 bits, which a double holds exactly, so the result lies in [0, 1) and never
// reaches 1.
double Random::next() { return static_cast<double>(nextBits() >> 11) * 0x1.0p-53; }

std::int64_t Random::next(std::int64_t n) { return next(1, n); }

std::int64_t Random::next(std::int64_t m, std::int64_t n) {
  check(m <= n, "random: empty range");
  const std::uint64_t span = static_cast<std::uint64_t>(n - m) + 1;
  if (span == 0) return static_cast<std::int64_t>(nextBits());  // the full 64-bit range
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r;
  do {
    r = nextBits();
  } while (r >= limit);
  return m + static_cast<std::int64_t>(r % span);
}

}  // namespace velmora::engine
