/*
 * Boots the headless game against one real server shared by the suite, puts the player at a chosen
 * stage and offers taps, alert texts and sent requests to the tests. launch() comes first, since
 * the other helpers act on the running host. Scene changes go through goTo(), which settles the
 * network and closes house ads so that they do not cover what a test taps next.
 */
#include "rewards_fixture.h"

#include "support/ads_player.h"

#include "game/controller/playerInfo.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"

#include <velmora/engine/input.h>
#include <velmora/engine/runtime.h>

namespace velmora::game::testing {

ServerProcess* RewardsTest::server = nullptr;

void RewardsTest::SetUpTestSuite() { server = new ServerProcess(); }

void RewardsTest::TearDownTestSuite() {
  delete server;
  server = nullptr;
}

void RewardsTest::SetUp() {}

void RewardsTest::TearDown() { host.reset(); }

// The game first boots as a new player, then the record is edited in memory and saved before home
// is entered, so the home scene already sees the chosen stage. Phase and level are set to the same
// number.
void RewardsTest::launch(int stage, double height) {
  host.reset();  // one game at a time: the last one shuts down before the next boots
  HeadlessOptions options;
  options.device.actualContentHeight = height;
  options.boot.settings.urlBase = server->baseUrl();
  options.documents = dir.path() / "documents";
  options.resources = VELMORA_RESOURCE_DIR;
  options.temporary = dir.path() / "tmp";
  host = std::make_unique<HeadlessHost>(options);
  settle();  // registered, the ad configuration in; the prologue is on screen
  Json& record = playerInfoData();
  record["prologue"] = 1;
  record["tutorial"] = 3;
  record["storyPhase"] = stage;
  record["level"] = stage;
  playerInfo().save();
  goTo("Controller.play");
  // The once-a-day share offer of the first home screen is declined.
  while (!headless().alerts().empty()) headless().answerAlert(static_cast<int>(headless().alerts()[0].buttons.size()));
}

// Each round lets the network finish and then advances 250 ms, so requests started by that advance
// are picked up by the next round. A failed assertion leaves only this function; the calling test
// goes on.
void RewardsTest::settle(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    ASSERT_TRUE(host->settleNetwork(10000));
    host->advance(250);
  }
}

void RewardsTest::goTo(const std::string& scene) {
  sceneflow().gotoScene(scene);
  settle();
  closeHouseAds(*host);
}

bool RewardsTest::tapValue(const std::string& value) {
  closeHouseAds(*host);
  // The topmost reachable control with that value, as a finger finds it.
  std::vector<engine::DisplayObjectPtr> found = headless().findAll([&](const engine::DisplayObject& object) {
    // The parent must be visible in the tree, but the object itself may be invisible as long as it
    // is hit-testable, which admits bare touch areas.
    return object.value == value && object.isOnStage() && object.parent() && object.parent()->isVisibleInTree() &&
           (object.isVisible || object.isHitTestable);
  });
  if (found.empty()) return false;
  // The last match is taken as the topmost, and the tap goes to its centre: a box from 100 to 300
  // is tapped at 200. Going through coordinates means the tap lands on whatever lies there.
  engine::Bounds box = found.back()->contentBounds();
  return headless().tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
}

std::vector<std::string> RewardsTest::messages() {
  std::vector<std::string> out;
  for (const engine::AlertInfo& alert : headless().alerts()) out.push_back(alert.message);
  return out;
}

void RewardsTest::system(engine::SystemEventType type) {
  host->platform().dispatchSystemEvent(engine::SystemEvent{type, ""});
}

// Matches the whole URL exactly, so the path needs the same slashes as the request, and one sent
// with a query string is not counted. Results keep the order of sending.
std::vector<Json> RewardsTest::sentTo(const std::string& path) {
  std::vector<Json> out;
  for (const SentRequest& sent : fnetwork().sent()) {
    if (sent.url == server->baseUrl() + path) out.push_back(sent.fields);
  }
  return out;
}

}  // namespace velmora::game::testing
