#pragma once
/// \file
/// The random source of the game. Same seed, same sequence on every machine (its own generator
/// and range reduction, not the standard library's distributions).

#include <cstdint>

namespace velmora::engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { setSeed(seed); }
  void setSeed(std::uint64_t seed);
  /// Uniform in [0, 1).
  double next();
  /// Uniform whole number in [1, n] (n ≥ 1).
  std::int64_t next(std::int64_t n);
  /// Uniform whole number in [m, n] (m ≤ n).
  std::int64_t next(std::int64_t m, std::int64_t n);
  std::uint64_t nextBits();

 private:
  std::uint64_t state_[4];
};

}  // namespace velmora::engine
