#include "desktop_host.h"

#include "game/driver/launch_options.h"

#include <chrono>

namespace velmora::app {

DesktopHost::DesktopHost(const DesktopOptions& options) : options_(options) {
  engine::sdl::DesktopConfig config;
  config.platform.device = options.device;
  config.platform.randomSeed =
      options.seed != 0 ? options.seed
                        : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  config.sdl.offscreen = options.offscreen;
  // A scripted run moves minutes of game time between two pictures; only the pictures are drawn.
  config.sdl.drawEveryFrame = !options.offscreen;
  config.sdl.launchUrls = !options.offscreen;
  desktop_ = std::make_unique<engine::sdl::Desktop>(config);
  if (options.wallClock != 0) desktop_->setWallClock(options.wallClock);
}

void DesktopHost::start() {
  if (booted_) return;
  game::attachFolders(desktop_->platform().storage(), options_.documents, {}, options_.resources);
  game::boot(desktop_->platform(), options_.boot);
  booted_ = true;
}

std::filesystem::path DesktopHost::saveScreen(const std::filesystem::path& base) {
  std::filesystem::path file = base;
  file += ".png";
  return desktop_->screenshot(file) ? file : std::filesystem::path();
}

DesktopHost::~DesktopHost() {
  if (booted_) game::shutdown();
  desktop_.reset();
}

}  // namespace velmora::app
