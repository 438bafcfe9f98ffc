#pragma once
/// \file
/// The wall clock the game reads: whole seconds since the epoch and the local date. Its source
/// is the backend (real time on the desktop, a settable clock that moves with the virtual clock
/// in headless), so game logic never reads the system clock itself.

#include <cstdint>
#include <functional>

namespace velmora::engine {

/// Local calendar date and time of day.
struct LocalDate {
  int year = 1970;
  int month = 1;  ///< 1..12
  int day = 1;    ///< 1..31
  int hour = 0;
  int min = 0;
  int sec = 0;
  int wday = 5;   ///< 1 = Sunday … 7 = Saturday
  int yday = 1;   ///< 1..366
  /// The number yyyymmdd the game compares days by.
  int yyyymmdd() const { return year * 10000 + month * 100 + day; }
};

class WallClock {
 public:
  /// `nowMs` gives milliseconds since the epoch; `utcOffset` the local offset in seconds at a time.
  WallClock(std::function<std::int64_t()> nowMs, std::function<int(std::int64_t)> utcOffset);
  std::int64_t time() const;     ///< whole seconds since the epoch
  std::int64_t timeMs() const;
  LocalDate date() const;        ///< now, local
  LocalDate date(std::int64_t epochSeconds) const;
  /// UTC calendar fields of a time (what `date` uses after applying the offset).
  static LocalDate utcDate(std::int64_t epochSeconds);

 private:
  std::function<std::int64_t()> nowMs_{};
  std::function<int(std::int64_t)> utcOffset_{};
};

}  // namespace velmora::engine
