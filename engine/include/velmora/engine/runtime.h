#pragma once
/// \file
/// App-wide events: the per-frame event and the system events (suspend, resume, exit, opened by
/// URL). Listeners run in registration order; one added during a dispatch first hears the next
/// event, one removed during a dispatch is not called any more.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/engine/listener_list.h"

namespace velmora::engine {

struct EnterFrameEvent {
  double time = 0;        ///< ms since start
  std::int64_t frame = 0; ///< 1 for the first frame
};

enum class SystemEventType { applicationStart, applicationSuspend, applicationResume, applicationExit, applicationOpen };
std::string_view systemEventName(SystemEventType type);

struct SystemEvent {
  SystemEventType type = SystemEventType::applicationStart;
  std::string url{};  ///< applicationOpen: the URL that opened the app
};

class Runtime {
 public:
  ListenerId addEnterFrameListener(std::function<void(const EnterFrameEvent&)> listener);
  ListenerId addSystemListener(std::function<void(const SystemEvent&)> listener);
  /// Removes either kind.
  void removeEventListener(ListenerId id);
  std::size_t listenerCount() const { return frame_.size() + system_.size(); }

  void dispatch(const EnterFrameEvent& event);
  void dispatch(const SystemEvent& event);

 private:
  ListenerList<EnterFrameEvent> frame_;
  ListenerList<SystemEvent> system_;
};

}  // namespace velmora::engine
