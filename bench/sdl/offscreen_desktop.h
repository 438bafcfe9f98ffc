// The desktop the renderer benchmarks draw on: offscreen, software renderer, 640 × 1136.
#pragma once

#include <memory>

#include "sdl/desktop.h"

namespace velmora::engine::sdl {

inline std::unique_ptr<Desktop> offscreenDesktop() {
  DesktopConfig config;
  config.sdl.offscreen = true;
  config.sdl.softwareRenderer = true;
  config.sdl.windowWidth = 640;
  config.sdl.windowHeight = 1136;
  return std::make_unique<Desktop>(config);
}

}  // namespace velmora::engine::sdl
