// The driver host on the desktop backend: the game in a window (real time), or offscreen stepped
// like the headless runner so a script or the autoplay can drive it and take real screenshots.
#pragma once

#include "game/driver/command_interpreter.h"
#include "game/driver/launch_options.h"
#include "game/main.h"

#include "sdl/desktop.h"

#include <filesystem>
#include <memory>

namespace velmora::app {

class DesktopHost final : public game::DriverHost {
 public:
  /// The game's command line; `offscreen` runs without a window. A launch without --seed draws
  /// its seed from the time of day, and one without --epoch keeps the real wall clock.
  /// `desktopNotifications`: offscreen too, reminders reach the desktop's notification service.
  DesktopHost(const game::LaunchOptions& launch, bool offscreen, bool desktopNotifications = false);
  ~DesktopHost() override;

  /// False when no window (or offscreen surface) could be made; `error()` says why.
  bool ok() const { return desktop_->ok(); }
  const std::string& error() const { return desktop_->backend().error(); }
  /// Boots the game; call once, after ok().
  void start();
  /// Real time until the window is closed.
  int run() { return desktop_->run(); }
  bool screenshot(const std::filesystem::path& file) { return desktop_->screenshot(file); }
  bool offscreen() const { return desktop_->backend().isOffscreen(); }
  /// Takes the URLs a second `velmora velmora://…` forwards (see engine/backend/sdl/url_inbox.h).
  void listenForUrls() { desktop_->backend().listenForUrls(); }
  /// The game was started by an app-opening URL: raised once it has booted.
  void openedBy(const std::string& url);

  engine::Platform& platform() override { return desktop_->platform(); }
  void advance(std::int64_t ms) override { desktop_->advance(ms); }
  bool settleNetwork(int timeoutMs) override { return desktop_->settleNetwork(timeoutMs); }
  bool tap(double x, double y) override { return desktop_->tap(x, y); }
  std::vector<std::string> openedUrls() const override { return desktop_->backend().openedUrls(); }
  void setWallClock(std::int64_t epochSeconds) override { desktop_->setWallClock(epochSeconds); }
  /// The window's picture as PNG: the screen as drawn, the dialog on top included.
  std::filesystem::path saveScreen(const std::filesystem::path& base) override;

 private:
  game::LaunchOptions launch_;
  std::unique_ptr<engine::sdl::Desktop> desktop_;
  bool booted_ = false;
};

}  // namespace velmora::app
