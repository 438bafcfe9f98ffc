#include "game/main.h"

#include "game/controller/album.h"
#include "game/controller/bonus.h"
#include "game/controller/charge.h"
#include "game/controller/chara.h"
#include "game/controller/museum.h"
#include "game/controller/profile.h"
#include "game/controller/play.h"
#include "game/controller/playerInfo.h"
#include "game/controller/review.h"
#include "game/controller/shop.h"
#include "game/controller/screen.h"
#include "game/controller/sound.h"
#include "game/controller/start.h"
#include "game/model/progress_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/plugin/notification.h"
#include "game/plugin/share.h"

#include <velmora/engine/platform.h>

#include <algorithm>
#include <cmath>

namespace velmora::game {

namespace {

void loadMainConfig(const Settings& settings) {
  MainConfig& config = mainConfig();
  const engine::DeviceProfile& profile = device();
  config._W = profile.contentWidth;
  config._H = profile.actualContentHeight;
  // Outside Android this is half the height beyond contentHeight: 1136 actual against 960 gives
  // 88.
  config._SH = profile.isAndroid() ? 45 : (profile.actualContentHeight - profile.contentHeight) * 0.5;
  config.device_id = profile.deviceId;
  config.urlBase = settings.urlBase;
  print::load(config.isDebug);
}

void countLaunch() {
  int count = 1;
  if (std::optional<std::string> text = readText("login_num.txt")) {
    // A damaged count restarts at 1; an absurd one stays within reach of an int.
    if (std::optional<Json> stored = toNumber(Json(*text)); stored && std::isfinite(stored->get<double>())) {
      count = static_cast<int>(std::clamp(std::floor(stored->get<double>()), 0.0, 1e9)) + 1;
    }
  }
  writeText("login_num.txt", std::to_string(count));
  mainConfig().login_num = count;
}

void wallsListener(const Event& event) {
  if (!event.is("hidden_wall")) return;
  if (truthy(event["result"])) {
    // boot has already set this to true; a falsy result clears it, and a later truthy one sets it
    // again.
    mainConfig().isDeveloped = true;
    ads().show("interstitial");
  } else {
    review().prepare();
    mainConfig().isDeveloped = false;
  }
  VPRINT("isDeveloped", mainConfig().isDeveloped);
  mainConfig().share_data = event["share"];
}

}  // namespace

void registerScenes() {
  sceneflow().registerScene<StartScene>(StartScene::name);
  sceneflow().registerScene<ChargeScene>(ChargeScene::name);
  sceneflow().registerScene<StoryScene>(StoryScene::name);
  sceneflow().registerScene<HomeScene>(HomeScene::name);
  // review prompt and shop overlay
  sceneflow().registerScene<ShopScene>(ShopScene::name);
  // bonus roulette
  sceneflow().registerScene<BonusScene>(BonusScene::name);
  // the album and its detail overlays
  sceneflow().registerScene<AlbumScene>(AlbumScene::name);
  sceneflow().registerScene<CharaScene>(CharaScene::name);
  sceneflow().registerScene<MuseumScene>(MuseumScene::name);
  sceneflow().registerScene<ProfileScene>(ProfileScene::name);
}

void boot(engine::Platform& engine, const BootOptions& options) {
  setPlatform(&engine);
  setSettings(options.settings);
  resetMainConfig();
  resetGameConfig();

  MainConfig& config = mainConfig();
  config.isDebug = options.isDebug;
  config.offerTransfer = options.offerTransfer;
  config.isTested = false;
  config.isDeveloped = true;
  config.HitTestAlha = 0;

  loadMainConfig(options.settings);
  registerScenes();
  countLaunch();

  static const Listener walls = makeListener(wallsListener);
  ads().addEventListener(walls);
  ads().init();

  notification().init(Json{{"one_signal_application_key", options.settings.one_signal_application_key},
                           {"google_product_number", options.settings.google_product_number}});
  analytics();
  share();
  user_model();
  playerInfo();
  progress_model().start();
  sound().init();
  sceneflow().gotoScene(StartScene::name);
}

// Unloading comes first, so that modules can still reach the platform while they are torn down.
void shutdown() {
  package::unloadAll();
  setPlatform(nullptr);
}

}  // namespace velmora::game
