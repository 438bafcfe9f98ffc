/*
 * Tells the time and splits it into calendar fields, using two functions handed in: one for the
 * current milliseconds, one for the zone offset in seconds at a given moment. date() adds the
 * offset and utcDate() does the splitting.
 */
#include "velmora/engine/wall_clock.h"

namespace velmora::engine {

WallClock::WallClock(std::function<std::int64_t()> nowMs, std::function<int(std::int64_t)> utcOffset)
    : nowMs_(std::move(nowMs)), utcOffset_(std::move(utcOffset)) {}

std::int64_t WallClock::timeMs() const { return nowMs_(); }

std::int64_t WallClock::time() const {
  const std::int64_t ms = nowMs_();
  // Rounds down on both sides of zero, where plain division would round toward it: -1 ms is second
  // -1, not 0.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

LocalDate WallClock::date() const { return date(time()); }

LocalDate WallClock::date(std::int64_t t) const { return utcDate(t + utcOffset_(t)); }

LocalDate WallClock::utcDate(std::int64_t t) {
  // Days from civil (H. Hinnant's algorithm), valid for the proleptic Gregorian calendar.
  std::int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  std::int64_t secs = t - days * 86400;
  LocalDate d;
  d.hour = static_cast<int>(secs / 3600);
  d.min = static_cast<int>(secs / 60 % 60);
  d.sec = static_cast<int>(secs % 60);
  d.wday = static_cast<int>(((days % 7) + 11) % 7) + 1;  // 1970-01-01 was a Thursday (5)
  // Years are counted from March 1, which puts the leap day last. Day 0 gives era 4, yoe 369, doy
  // 306 and mp 10: January 1, and the `+ 1` for January and February makes the year 1970.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
  static constexpr int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  d.yday = before[d.month - 1] + d.day + (leap && d.month > 2 ? 1 : 0);
  return d;
}

}  // namespace velmora::engine
