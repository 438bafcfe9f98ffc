#pragma once
/// \file
/// Transitions: animate numeric properties of a display object over time. Driven only by the
/// frame step, so nothing moves until the clock advances.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmora/engine/display.h"
#include "velmora/engine/easing.h"

namespace velmora::engine {

/// Identifies one started transition. A default handle refers to none.
struct TransitionHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const TransitionHandle&, const TransitionHandle&) = default;
};

/// What to animate. Unset properties are left alone.
struct TransitionDef {
  int time = 500;  ///< duration in ms
  int delay = 0;   ///< ms before it starts
  std::optional<double> x{};
  std::optional<double> y{};
  std::optional<double> alpha{};
  std::optional<double> xScale{};
  std::optional<double> yScale{};
  std::optional<double> rotation{};
  std::optional<double> width{};
  std::optional<double> height{};
  Easing easing = Easing::linear;
  /// Values are offsets from the current ones instead of targets.
  bool delta = false;
  std::string tag{};
  /// Called once when the transition reaches its end (not when cancelled, nor when its object
  /// was removed meanwhile).
  std::function<void(const DisplayObjectPtr&)> onComplete{};
  /// Called once when it starts (after the delay).
  std::function<void(const DisplayObjectPtr&)> onStart{};
  /// Called when cancelled by handle, tag, object or cancelAll.
  std::function<void(const DisplayObjectPtr&)> onCancel{};
};

class Transitions {
 public:
  /// Animates from the current values to those of `def`.
  TransitionHandle to(const DisplayObjectPtr& object, TransitionDef def);
  /// Sets the object to the values of `def` at once and animates back to the current values.
  TransitionHandle from(const DisplayObjectPtr& object, TransitionDef def);

  void cancel(TransitionHandle handle);
  void cancel(const std::string& tag);
  void cancel(const DisplayObjectPtr& object);
  void cancelAll();
  void pause(const std::string& tag);
  void resume(const std::string& tag);
  void pause(TransitionHandle handle);
  void resume(TransitionHandle handle);

  /// Number of transitions not yet finished or cancelled.
  std::size_t running() const;
  bool isRunning(TransitionHandle handle) const;

  /// Advances every transition to `nowMs`. Called by the frame step.
  void update(double nowMs);
  /// Time of the current step, used as start time of new transitions.
  void setNow(double nowMs) { now_ = nowMs; }

 private:
  struct Property {
    double DisplayObject::*field;
    double from;
    double to;
  };
  struct Item {
    std::uint64_t id = 0;
    DisplayObjectPtr object{};
    TransitionDef def{};
    std::vector<Property> props{};
    bool reverse = false;
    double startMs = 0;  // when the delay began
    double pausedAt = -1;
    bool started = false;
    bool done = false;
  };
  TransitionHandle add(const DisplayObjectPtr& object, TransitionDef def, bool reverse);
  Item* find(TransitionHandle handle) const;
  void cancelItem(Item& item);
  std::vector<std::unique_ptr<Item>> items_;
  std::uint64_t nextId_ = 1;
  double now_ = 0;
};

}  // namespace velmora::engine
