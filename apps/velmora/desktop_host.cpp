/*
 * Builds the SDL desktop from the launch options, then boots the game on it as a separate step, so
 * a caller can check ok() in between. The booted flag ties start() to the destructor, which shuts
 * down only a game that was really booted.
 */
#include "desktop_host.h"

#include <chrono>

namespace velmora::app {

DesktopHost::DesktopHost(const game::LaunchOptions& launch, bool offscreen, bool desktopNotifications)
    : launch_(launch) {
  engine::sdl::DesktopConfig config;
  config.platform.device = launch.device;
  config.platform.randomSeed = launch.seed.value_or(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  config.sdl.offscreen = offscreen;
  // A scripted run moves minutes of game time between two pictures; only the pictures are drawn.
  config.sdl.drawEveryFrame = !offscreen;
  config.sdl.launchUrls = !offscreen;
  config.sdl.notificationsOffscreen = desktopNotifications;
  desktop_ = std::make_unique<engine::sdl::Desktop>(config);
  if (launch.epoch) desktop_->setWallClock(*launch.epoch);
}

void DesktopHost::start() {
  // A second call does nothing, so the game boots once per host.
  if (booted_) return;
  game::attachFolders(desktop_->platform().storage(), launch_.documents, {}, launch_.resources);
  game::boot(desktop_->platform(), launch_.boot);
  booted_ = true;
}

void DesktopHost::openedBy(const std::string& url) {
  engine::SystemEvent event;
  event.type = engine::SystemEventType::applicationOpen;
  event.url = url;
  desktop_->platform().dispatchSystemEvent(event);
}

std::filesystem::path DesktopHost::saveScreen(const std::filesystem::path& base) {
  std::filesystem::path file = base;
  // Appends rather than replacing an extension: "stage.1" becomes "stage.1.png".
  file += ".png";
  return desktop_->screenshot(file) ? file : std::filesystem::path();
}

DesktopHost::~DesktopHost() {
  // The game shuts down while the platform it was booted on still exists.
  if (booted_) game::shutdown();
  desktop_.reset();
}

}  // namespace velmora::app
