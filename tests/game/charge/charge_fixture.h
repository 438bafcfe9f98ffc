// The charge screen on a headless platform: fixture pictures of the sizes the game ships, a small
// icon list, a session and a player record, a scripted loopback server for the item service, and
// links that record what the screen asks of the screens other builds bring.
#pragma once

#include "game/controller/charge.h"
#include "game/module/json.h"
#include "support/game_fixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::game::testing {

/// Six icons: ids 1-3 of rarity 1, 4 of rarity 2, 5 of rarity 3 (only from stage 2), 6 of rarity 4.
Json fixtureIcons();

/// Writes every picture the charge screen draws (with its shipped size) and the icon list into a
/// resources folder.
void writeChargeResources(const std::function<void(const std::string&, int, int)>& addPicture,
                          const std::filesystem::path& resources, const Json& icons);

/// What the charge scene asked of the links.
struct LinkLog {
  std::vector<std::pair<int, int>> shortStories;
  std::vector<std::pair<int, bool>> tutorialSteps;
  int tutorialHides = 0;
  std::vector<Json> posts;
  std::vector<std::pair<std::string, std::int64_t>> notifications;
  std::vector<int> episodes;
};
/// Installs recording links; shares complete at once (the player posted).
void recordLinks(LinkLog& log);

/// Touches a potion of the charge view where nothing covers it (it is stopped there first).
void touchPotion(engine::Headless& headless, const std::string& key);
/// Opens and collects a potion, and waits for the collection to end.
void collectPotion(engine::Headless& headless, const std::string& key);
/// The key of some potion on screen ("" when there is none).
std::string anyPotion();

class ChargeTest : public GameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Goes to the charge screen and lets the potion-item answer arrive.
  void open();
  /// Goes to an empty scene ("Controller.play" of this test), which closes the charge screen.
  void leave();
  ChargeScene& scene();
  void touchPotion(const std::string& key) { testing::touchPotion(headless(), key); }
  void collect(const std::string& key) { collectPotion(headless(), key); }
  std::vector<std::string> alertMessages() const;
  void answer(int index);

  std::unique_ptr<ScriptedServer> server;
  LinkLog links;
  Json icons;
};

}  // namespace velmora::game::testing
