/*
 * Moves numeric properties of display objects from one value to another over time. to() and from()
 * both queue an item through add(); update() then advances the items, writes the eased values,
 * fires the callbacks and erases what has ended. Cancelling only marks an item as done, so indexes
 * hold while callbacks run. Start and pause times are taken from the clock value last given to
 * update().
 */
#include "velmora/engine/transition.h"

#include <algorithm>

#include "velmora/engine/fatal.h"

namespace velmora::engine {
namespace {

// Pairs an optional value of the definition with the object member it drives; a value left unset
// leaves that member alone.
struct Field {
  std::optional<double> TransitionDef::*def;
  double DisplayObject::*object;
};

constexpr Field fields[] = {
    {&TransitionDef::x, &DisplayObject::x},           {&TransitionDef::y, &DisplayObject::y},
    {&TransitionDef::alpha, &DisplayObject::alpha},   {&TransitionDef::xScale, &DisplayObject::xScale},
    {&TransitionDef::yScale, &DisplayObject::yScale}, {&TransitionDef::rotation, &DisplayObject::rotation},
    {&TransitionDef::width, &DisplayObject::width},   {&TransitionDef::height, &DisplayObject::height},
};

}  // namespace

TransitionHandle Transitions::to(const DisplayObjectPtr& object, TransitionDef def) { return add(object, std::move(def), false); }

TransitionHandle Transitions::from(const DisplayObjectPtr& object, TransitionDef def) { return add(object, std::move(def), true); }

// For to() no values are read here: update() reads them when the delay is over, so changes made to
// the object until then count.
TransitionHandle Transitions::add(const DisplayObjectPtr& object, TransitionDef def, bool reverse) {
  if (!object) fatal("transition: no object given");
  auto item = std::make_unique<Item>();
  item->id = nextId_++;
  item->object = object;
  item->reverse = reverse;
  item->startMs = now_;
  if (reverse) {
    // from(): the object jumps to the given values now and travels back to where it was.
    for (const Field& f : fields) {
      if (!(def.*f.def)) continue;
      const double current = (*object).*f.object;
      // With x at 100, from() with x = 30 jumps to 30 and returns to 100; with `delta` it starts
      // at 130 instead.
      const double start = def.delta ? current + *(def.*f.def) : *(def.*f.def);
      item->props.push_back({f.object, start, current});
      (*object).*f.object = start;
    }
  }
  item->def = std::move(def);
  const TransitionHandle handle{item->id};
  items_.push_back(std::move(item));
  return handle;
}

// Items marked done count as gone even before update() erases them, so an old handle has no
// effect.
Transitions::Item* Transitions::find(TransitionHandle handle) const {
  for (const auto& item : items_) {
    if (item->id == handle.id && !item->done) return item.get();
  }
  return nullptr;
}

void Transitions::cancelItem(Item& item) {
  if (item.done) return;
  // Set before the callback runs, so that cancelling the same item from inside onCancel returns at
  // once.
  item.done = true;
  if (item.def.onCancel) item.def.onCancel(item.object);
}

void Transitions::cancel(TransitionHandle handle) {
  if (Item* item = find(handle)) cancelItem(*item);
}

void Transitions::cancel(const std::string& tag) {
  // Walks by index because onCancel may start a transition and make the vector grow, which would
  // invalidate iterators.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->def.tag == tag) cancelItem(*items_[i]);
  }
}

void Transitions::cancel(const DisplayObjectPtr& object) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->object == object) cancelItem(*items_[i]);
  }
}

void Transitions::cancelAll() {
  for (std::size_t i = 0; i < items_.size(); ++i) cancelItem(*items_[i]);
}

void Transitions::pause(TransitionHandle handle) {
  // A second pause keeps the first pause time, so resume() makes up for the whole gap.
  if (Item* item = find(handle); item && item->pausedAt < 0) item->pausedAt = now_;
}

void Transitions::resume(TransitionHandle handle) {
  if (Item* item = find(handle); item && item->pausedAt >= 0) {
    // Shifts the start by the time spent paused: started at 1000, paused at 1200 and resumed at
    // 1500, it now starts at 1300 and has still run 200.
    item->startMs += now_ - item->pausedAt;
    item->pausedAt = -1;
  }
}

void Transitions::pause(const std::string& tag) {
  for (const auto& item : items_) {
    if (item->def.tag == tag) pause(TransitionHandle{item->id});
  }
}

void Transitions::resume(const std::string& tag) {
  for (const auto& item : items_) {
    if (item->def.tag == tag) resume(TransitionHandle{item->id});
  }
}

std::size_t Transitions::running() const {
  return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const auto& i) { return !i->done; }));
}

bool Transitions::isRunning(TransitionHandle handle) const { return find(handle) != nullptr; }

void Transitions::update(double nowMs) {
  now_ = nowMs;
  // Callbacks may start or cancel transitions: walk by index and re-read the vector each time.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // The vector holds pointers, so this reference survives growth when a callback adds an item.
    Item& item = *items_[i];
    if (item.done || item.pausedAt >= 0) continue;
    if (item.object->isRemoved()) {
      item.done = true;  // its object left the tree for good: end without completing
      continue;
    }
    const double elapsed = nowMs - item.startMs - item.def.delay;
    if (elapsed < 0) continue;
    if (!item.started) {
      item.started = true;
      if (!item.reverse) {
        for (const Field& f : fields) {
          if (!(item.def.*f.def)) continue;
          const double current = (*item.object).*f.object;
          const double target = item.def.delta ? current + *(item.def.*f.def) : *(item.def.*f.def);
          item.props.push_back({f.object, current, target});
        }
      }
      if (item.def.onStart) item.def.onStart(item.object);
      // onStart may have cancelled this very item; its properties must then stay untouched.
      if (items_[i]->done) continue;
    }
    // A duration of zero or less goes straight to the end values in its first step.
    const double t = item.def.time > 0 ? std::min(1.0, elapsed / item.def.time) : 1.0;
    const double k = ease(item.def.easing, t);
    for (const Property& p : item.props) {
      // The end value is set exactly, so chained transitions start from round numbers.
      (*item.object).*p.field = t >= 1 ? p.to : p.from + (p.to - p.from) * k;
    }
    if (t >= 1) {
      // Marked done before the callback, so cancelling from within onComplete finds nothing to
      // cancel and onCancel does not fire as well.
      item.done = true;
      if (item.def.onComplete) {
        auto done = std::move(item.def.onComplete);
        done(items_[i]->object);
      }
    }
  }
  std::erase_if(items_, [](const auto& i) { return i->done; });
}

}  // namespace velmora::engine
