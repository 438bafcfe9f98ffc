/*
 * Holds one pointer to the running engine and forwards each facility accessor through platform().
 * Nothing is cached here, so after setPlatform() the next call reaches the new engine.
 */
#include "game/module/platform.h"

#include <velmora/engine/fatal.h>
#include <velmora/engine/platform.h>

namespace velmora::game {

namespace {
// A function-local static is ready at its first use, even from another file's static
// initialisation. The pointer is not owned: replacing or clearing it destroys nothing.
engine::Platform*& current() {
  static engine::Platform* platform = nullptr;
  return platform;
}
}  // namespace

void setPlatform(engine::Platform* platform) { current() = platform; }
bool hasPlatform() { return current() != nullptr; }

// Every facility accessor below ends here, so code that may run after the pointer is cleared, such
// as a destructor, must ask hasPlatform() first.
engine::Platform& platform() {
  if (current() == nullptr) engine::fatal("the game runs without an engine platform");
  return *current();
}

engine::Storage& storage() { return platform().storage(); }
engine::Http& http() { return platform().network(); }
engine::Timers& timers() { return platform().timer(); }
engine::Transitions& transitions() { return platform().transition(); }
engine::Alerts& alerts() { return platform().alerts(); }
engine::Display& display() { return platform().display(); }
engine::SceneManager& scenes() { return platform().scenes(); }
engine::Runtime& runtime() { return platform().runtime(); }
const engine::DeviceProfile& device() { return platform().device(); }
engine::WallClock& wallClock() { return platform().clock(); }
engine::Audio& audio() { return platform().audio(); }
engine::Random& rng() { return platform().random(); }

}  // namespace velmora::game
