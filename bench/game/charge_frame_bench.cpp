// One headless frame of the charge screen while it is busiest: 25 potions wandering, the player
// figure walking and the helper on its visit. Run: build/bin/velmora_charge_bench
#include "charge_fixture.h"

#include "game/controller/charge.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/sceneflow.h"
#include "game/view/charge_view.h"

#include <benchmark/benchmark.h>

#include <velmora/engine/headless.h>

namespace {

using namespace velmora;

// Builds a complete game session against a temporary directory, a scripted local server and the
// headless engine, opens the charge scene through the scene flow, then times one engine frame per
// iteration. Setup follows its dependencies: storage roots and resource files exist before the
// game gets the platform, and the player data is filled in before the scene opens. None of that
// setup is timed, since the clock runs only inside the state loop.
void chargeFrame(benchmark::State& state) {
  game::testing::TempDir dir;
  game::testing::ScriptedServer server([](const game::testing::ScriptedServer::Received&, int) {
    return game::testing::ScriptedServer::Answer{200, R"({"result":"success","my_item":3,"deal_token":"t"})"};
  });
  auto headless = std::make_unique<engine::Headless>();
  engine::Storage& storage = headless->platform().storage();
  for (auto [base, name] : {std::pair{engine::BaseDir::documents, "documents"}, {engine::BaseDir::temporary, "tmp"},
                            {engine::BaseDir::resource, "resources"}}) {
    std::filesystem::create_directories(dir.path() / name);
    storage.setRoot(base, dir.path() / name);
  }
  game::testing::writeChargeResources(
      [&](const std::string& name, int w, int h) { game::testing::writePicture(dir.path() / "resources" / name, w, h); },
      dir.path() / "resources", game::testing::fixtureIcons());
  game::setPlatform(&headless->platform());
  game::resetMainConfig();
  game::mainConfig().urlBase = server.url();
  game::mainConfig().isDeveloped = false;
  game::playerInfo().init();
  game::playerInfoData()["tutorial"] = 3;
  game::playerInfoData()["potionLimit"] = 25;
  game::playerInfoData()["potion"] = 25;
  game::userInfoData() = game::Json{{"uid", "1"}, {"token", "t"}, {"item", 3}};
  game::strength().init();
  game::strength().limit = 30;
  game::doll_model().init(1);
  game::sceneflow().registerScene<game::ChargeScene>(game::ChargeScene::name);
  game::sceneflow().gotoScene(game::ChargeScene::name);
  // Waits up to 5 s of real time for the requests in flight; no frame runs meanwhile. The 500
  // virtual ms after it play the frames that follow the answers.
  headless->settleNetwork(5000);
  headless->advance(500);
  game::ChargeView& view = game::charge_view();

  for (auto _ : state) {
    // Shows the helper again once it is gone, so the load stays the same however many iterations
    // run.
    if (!view.helper->isThere()) view.helper->show(view.helper_group);
    headless->advanceFrames(1);
  }
  state.counters["potions"] = static_cast<double>(view.potions.size());
  state.counters["objects"] = static_cast<double>(headless->backend().lastFrameObjects());

  // The game lets go of its packages and its platform pointer while the engine still exists;
  // destroying the engine first would leave that pointer dangling.
  game::package::unloadAll();
  game::setPlatform(nullptr);
  headless.reset();
}

BENCHMARK(chargeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
