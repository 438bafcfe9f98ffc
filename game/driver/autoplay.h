// The autoplay driver: plays the game by itself as a careful player would, on any backend that
// offers a DriverHost (the headless runner, the desktop window). Each round it lets the network
// answer, moves the clock a little and makes one move: answers the front dialog, reads the story,
// follows the tutorial, takes the level-up panel, goes to the charge screen and collects potions
// there. It saves a picture and the display tree of every new screen once it has settled.
#pragma once

#include "game/driver/command_interpreter.h"

#include <velmora/engine/alert.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::game {

struct AutoplayOptions {
  /// Stages to clear before stopping (16: one lap).
  int stages = 16;
  /// Where the screenshots go; empty: none.
  std::filesystem::path shots;
  /// Virtual time the run may take at most.
  std::int64_t limitMs = 6 * 60 * 60 * 1000;
  /// Virtual ms between two moves.
  int stepMs = 100;
  /// Progress lines for the operator ("stage 2 cleared", "new screen …").
  std::function<void(const std::string&)> log;
};

struct AutoplayResult {
  int stagesCleared = 0;
  bool finished = false;  ///< the asked number of stages was cleared
  std::string stopReason;
  std::vector<std::string> screens;  ///< each new screen's key, in order
  std::int64_t virtualMs = 0;
};

/// A house ad over the screen closed the way a player closes it: the interstitial's close button,
/// the affiliate panel's close icon, a wall's close link. False when none is up. The ad fades or
/// slides away afterwards on the game's clock.
bool closeHouseAd(DriverHost& host);

class Autoplay {
 public:
  /// A new screen is left alone this long, in virtual ms; then one move every moveMs.
  static constexpr int settleMs = 1000;
  static constexpr int moveMs = 300;

  Autoplay(DriverHost& host, AutoplayOptions options);
  AutoplayResult run();
  /// One round: network, clock, one move. False once the run is over.
  bool step();
  const AutoplayResult& result() const { return result_; }

 private:
  std::string screenKey() const;
  void noteScreen();
  void takeShot();
  bool act();
  /// The charge screen: popups, the tutorial's steps, one potion touched per move.
  bool playCharge();
  static int chooseButton(const engine::AlertInfo& alert);
  bool tapValue(const std::string& value);
  void say(const std::string& line) const;

  DriverHost& host_;
  AutoplayOptions options_;
  AutoplayResult result_;
  std::int64_t startLevel_ = 0;
  std::int64_t elapsed_ = 0;
  std::string lastScreen_;
  std::size_t missingSeen_ = 0;
  std::int64_t screenSince_ = 0;
  std::filesystem::path shotBase_;  ///< the settling screen's picture, still to be taken
};

}  // namespace velmora::game
