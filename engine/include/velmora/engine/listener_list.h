#pragma once
/// \file
/// An ordered list of event listeners that tolerates changes while it dispatches: a listener
/// added during a dispatch first hears the next event, one removed during a dispatch is not
/// called any more. Event thread only.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "velmora/engine/fatal.h"

namespace velmora::engine {

/// Identifies one registered listener so it can be removed again (unique across the process).
using ListenerId = std::uint64_t;

/// A fresh id; atomic so platforms on different threads (tests) never share one.
inline ListenerId newListenerId() {
  static std::atomic<ListenerId> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

template <class Event>
class ListenerList {
 public:
  using Listener = std::function<void(const Event&)>;

  /// An empty listener is the programming error "ERROR : not found listener!".
  ListenerId add(Listener listener) {
    if (!listener) fatal("ERROR : not found listener!");
    const ListenerId id = newListenerId();
    entries_.emplace_back(id, std::move(listener));
    return id;
  }
  bool remove(ListenerId id) { return std::erase_if(entries_, [id](const auto& e) { return e.first == id; }) > 0; }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

  /// Calls the listeners in registration order; `stop` (optional) ends the dispatch early.
  void dispatch(const Event& event, const std::function<bool()>& stop = {}) const {
    std::vector<ListenerId> ids;
    ids.reserve(entries_.size());
    for (const auto& e : entries_) ids.push_back(e.first);
    for (ListenerId id : ids) {
      auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e.first == id; });
      if (it == entries_.end()) continue;
      Listener fn = it->second;  // the listener may remove itself while it runs
      fn(event);
      if (stop && stop()) return;
    }
  }

 private:
  std::vector<std::pair<ListenerId, Listener>> entries_;
};

}  // namespace velmora::engine
