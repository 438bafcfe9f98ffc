/*
 * Keeps the unload callbacks as a stack that loaded() fills and unloadAll() empties from the back.
 */
#include "game/module/package.h"

#include <vector>

namespace velmora::game::package {

namespace {
std::vector<std::function<void()>>& unloads() {
  static std::vector<std::function<void()>> list;
  return list;
}
}  // namespace

void onUnload(std::function<void()> unload) { unloads().push_back(std::move(unload)); }

void unloadAll() {
  // Each callback is popped before it runs, so a module loaded by it is pushed on top and unloaded
  // next.
  while (!unloads().empty()) {
    std::function<void()> unload = std::move(unloads().back());
    unloads().pop_back();
    unload();
  }
}

}  // namespace velmora::game::package
