// Loaded modules (the game's package.loaded): each module is created the first time it is asked
// for and lives until the game shuts down, when they go in the reverse order of their loading.
// A new launch in the same process (the runner's restart, tests) starts from unloadAll().
#pragma once

#include <functional>

namespace velmora::game::package {

void onUnload(std::function<void()> unload);
/// Destroys every loaded module, the last loaded first.
void unloadAll();

template <class Module>
Module& loaded() {
  static Module* instance = nullptr;
  if (instance == nullptr) {
    Module* created = new Module();
    instance = created;
    onUnload([] {
      delete instance;
      instance = nullptr;
    });
  }
  return *instance;
}

}  // namespace velmora::game::package
