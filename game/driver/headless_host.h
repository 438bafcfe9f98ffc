// The driver host on the deterministic headless backend, used by velmora-headless and the game's
// tests: it owns the headless engine, points its folders at the given directories and runs the
// game's start-up on it.
#pragma once

#include "game/driver/command_interpreter.h"
#include "game/driver/launch_options.h"
#include "game/main.h"

#include <velmora/engine/headless.h>

#include <filesystem>
#include <memory>

namespace velmora::game {

struct HeadlessOptions {
  BootOptions boot;
  std::filesystem::path documents;
  std::filesystem::path resources;
  std::filesystem::path temporary;  ///< empty: documents/../<documents name>.tmp
  engine::DeviceProfile device;
  std::uint64_t seed = 1;
  std::int64_t wallClock = 1767225600;  ///< 2026-01-01 00:00:00 UTC

  /// From the game's command line; seed and clock keep their fixed defaults unless given.
  static HeadlessOptions from(const LaunchOptions& launch);
};

class HeadlessHost final : public DriverHost {
 public:
  /// Creates the engine and boots the game; the start scene is on screen afterwards.
  explicit HeadlessHost(const HeadlessOptions& options);
  ~HeadlessHost() override;

  engine::Platform& platform() override { return headless_->platform(); }
  void advance(std::int64_t ms) override { headless_->advance(ms); }
  bool settleNetwork(int timeoutMs) override { return headless_->settleNetwork(timeoutMs); }
  bool tap(double x, double y) override { return headless_->tap(x, y); }
  std::vector<std::string> openedUrls() const override { return headless_->openedUrls(); }
  void setWallClock(std::int64_t epochSeconds) override { headless_->setWallClock(epochSeconds); }

  engine::Headless& headless() { return *headless_; }

 private:
  std::unique_ptr<engine::Headless> headless_;
};

}  // namespace velmora::game
