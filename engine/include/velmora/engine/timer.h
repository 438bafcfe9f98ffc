#pragma once
/// \file
/// Timers on the virtual clock of the frame step. A timer fires during the first step whose time
/// has reached its due time; a long step fires every occurrence it covers, in time order across
/// all timers, and each repetition is due exactly `delay` after the previous due time (no drift).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::engine {

struct TimerHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const TimerHandle&, const TimerHandle&) = default;
};

struct TimerEvent {
  int count = 0;      ///< 1 on the first firing, 2 on the second, …
  double time = 0;    ///< ms since start at which it was due
  TimerHandle source{};
};

using TimerListener = std::function<void(const TimerEvent&)>;

class Timers {
 public:
  Timers() = default;
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;
  ~Timers();

  /// Calls `listener` after `delayMs`, `iterations` times (0 or -1: until cancelled). A delay
  /// below 1 ms counts as 1 ms, so a timer never fires before the call that created it returns.
  /// One created by a timer listener counts from that listener's due time.
  TimerHandle performWithDelay(int delayMs, TimerListener listener, int iterations = 1);
  /// Stops it; a handle that already ended or was cancelled is ignored. Returns whether it ran.
  bool cancel(TimerHandle handle);
  void cancelAll();
  /// Freezes the remaining time; resume continues from there.
  void pause(TimerHandle handle);
  void resume(TimerHandle handle);
  bool isActive(TimerHandle handle) const;
  std::size_t active() const;

  /// Fires everything due up to `nowMs`. Called by the frame step.
  void update(double nowMs);
  void setNow(double nowMs) { now_ = nowMs; }

 private:
  struct Item {
    std::uint64_t id;
    double delay;
    double due;
    int iterations;  // <= 0 endless
    int count = 0;
    double pausedRemaining = -1;
    bool cancelled = false;
    TimerListener listener;
  };
  std::vector<std::unique_ptr<Item>> items_{};
  std::uint64_t nextId_ = 1;
  double now_ = 0;
};

}  // namespace velmora::engine
