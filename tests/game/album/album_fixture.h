// A player who has cleared two stages against a real velmora-server: the suite plays the two
// stages once with the autoplay driver (the player has found icons 1 to 6), and every test relaunches the game on its own copy of that
// player's documents (optionally edited first) and drives it through the runner's commands.
#pragma once

#include "game/driver/command_interpreter.h"
#include "game/driver/headless_host.h"
#include "game/module/json.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::game::testing {

class AlbumTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;

  /// Launches on a copy of the two-stage player (after `edit` changed its documents) and waits for
  /// the home screen and the server's ad configuration: a screen's ad slot asked for before the
  /// configuration is in is dropped after the mediation's ten retries (a second of game time), so
  /// the album must not open while the configuration is still on its way.
  void launch(const std::function<void(const std::filesystem::path& documents)>& edit = {});
  /// One runner command; the answer.
  Json run(const Json& command);
  /// A tap by value or at a point through the runner, then 400 ms. Like every tap of the fixture's,
  /// it first closes the house ads over the screen, as a player does.
  void tapValue(const std::string& value);
  void tapAt(double x, double y);
  /// The server's answers first, then the clock: a busy machine answers later in real time, and
  /// the game must meet them at the same moment of its own time on every run.
  void advance(int ms) {
    host_->settleNetwork(10000);
    host_->advance(ms);
  }
  /// Lets every request in flight be answered (real time) and steps the game's clock by 100 ms
  /// while `done` does not hold yet; false when it still does not after `seconds` of real time.
  /// For what waits on velmora-server, whose answers come late on a busy machine.
  bool waitFor(const std::function<bool()>& done, int seconds = 60);
  /// From the home screen through the footer's story button; the house interstitial the new screen
  /// may bring is closed.
  void openAlbum();
  /// The album's tab buttons (x = W/2 - 200, W/2, W/2 + 200 at y 220).
  void tapTab(const std::string& tab);
  /// Scrolls the album's list until the cell carrying `value` and record id `id` is in view, then
  /// taps it. False when no such cell exists.
  bool tapCell(const std::string& value, int id);

  std::string scene() const;
  std::string overlay() const;
  std::string rate() const;
  /// The texts of the album's cells, in list order (one per cell: the label or the name).
  std::vector<std::string> cellTexts(const std::string& textName) const;
  /// The album's cells' tap values, in list order.
  std::vector<std::string> cellValues() const;
  std::vector<std::string> alertMessages() const;
  /// The ad slots on screen.
  std::vector<std::string> adSlots() const;

  /// Rewrites a list document (avatar_data.txt, story_data.txt, doll_data.txt) through `change`;
  /// the shipped list when the player has none yet.
  static void editList(const std::filesystem::path& documents, const std::string& name,
                       const std::function<void(Json& list)>& change);

  /// The screen's content height for the next launch (letterbox on taller screens, 1136 by default).
  double height_ = 1136;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<HeadlessHost> host_;
  std::unique_ptr<CommandInterpreter> driver_;

  static ServerProcess* server_;
  static TempDir* player_;
};

}  // namespace velmora::game::testing
