// The scripted driver of the running game: one JSON command per line in, one JSON answer per line
// out. The headless runner and the desktop build's off-screen mode share it; each supplies a host
// that moves the clock, waits for the network and injects touches on its backend. The commands are
// documented in docs/headless.md and kept stable.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/json.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::engine {
class Platform;
}

namespace velmora::game {

/// What a backend offers the driver.
class DriverHost {
 public:
  virtual ~DriverHost() = default;
  virtual engine::Platform& platform() = 0;
  /// Moves the virtual (or real) clock on by ms, running the frames that fall due.
  virtual void advance(std::int64_t ms) = 0;
  /// Waits in real time, at most timeoutMs, until no request is in flight; false on time-out.
  virtual bool settleNetwork(int timeoutMs) = 0;
  /// A finger down, up and a tap at content coordinates; true when the tap was consumed.
  virtual bool tap(double x, double y) = 0;
  virtual std::vector<std::string> openedUrls() const = 0;
  virtual void setWallClock(std::int64_t epochSeconds) = 0;
  /// Saves a picture of the screen as `base` plus the extension the backend writes, and returns
  /// that file (empty on failure). By default a JPEG of the stage (the backend's capture).
  virtual std::filesystem::path saveScreen(const std::filesystem::path& base);
};

class CommandInterpreter {
 public:
  static constexpr int idleLimitMs = 20000;

  explicit CommandInterpreter(DriverHost& host) : host_(host) {}

  /// Runs one line and returns the answer line (without the line feed).
  std::string run(const std::string& line);
  /// True once "quit" has been run.
  bool finished() const { return finished_; }

  /// The answers the commands give, for callers that drive without text.
  Json state() const;
  Json tree() const;
  Json alerts() const;
  Json requests() const;

 private:
  Json execute(const Json& command);
  Json scroll(const Json& command);
  DriverHost& host_;
  bool finished_ = false;
};

}  // namespace velmora::game
