// The review prompt and the shop against a real velmora-server on the shipped pictures and data: a
// registered player past the prologue and the tutorial, at a chosen stage, on the headless backend.
#pragma once

#include "game/driver/headless_host.h"
#include "game/module/json.h"
#include "support/game_fixture.h"

#include <velmora/engine/display.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::game::testing {

class RewardsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  /// Boots the game (walls as the server says: shown) and puts the player at `stage`, past the
  /// prologue and the tutorial, on the home screen.
  /// `height`: the screen's content height (letterbox on taller screens).
  void launch(int stage = 2, double height = 1136);
  /// Network answers delivered and `rounds` × 250 ms of game time.
  void settle(int rounds = 4);
  void advance(int ms) { host->advance(ms); }
  engine::Headless& headless() { return host->headless(); }
  /// Changes the scene and lets it settle; the house ad the new screen brings is closed.
  void goTo(const std::string& scene);
  /// Taps the topmost control carrying that tap value, after closing the house ads over the screen;
  /// false when there is none.
  bool tapValue(const std::string& value);
  std::vector<std::string> messages();
  void system(engine::SystemEventType type);
  /// Requests sent to `path` under the server's base URL, oldest first.
  std::vector<Json> sentTo(const std::string& path);
  std::string base() const { return server->baseUrl(); }

  static ServerProcess* server;
  TempDir dir;
  std::unique_ptr<HeadlessHost> host;
};

}  // namespace velmora::game::testing
