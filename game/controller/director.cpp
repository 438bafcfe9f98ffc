/*
 * Moves the player's record on to the next stage, decides by chance whether an interstitial is
 * shown, and captures screens for sharing. Stage and level are read from the player record on each
 * call, so changes made elsewhere count at once. In test mode `init` overwrites values in the
 * shared game configuration.
 */
#include "game/controller/director.h"

#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/random.h"
#include "game/plugin/ads.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/platform.h>

#include <algorithm>

namespace velmora::game {

Director& director() { return package::loaded<Director>(); }

int Director::next() {
  Json& record = playerInfoData();
  record["shortStory"] = 1;
  std::int64_t stage = playerInfo().integer("storyPhase", 1) + 1;
  record["level"] = playerInfo().integer("level", 1) + 1;
  // The stage stops at the last one while the level keeps rising: with `max_stage` 16, finishing
  // stage 16 stores 16 again.
  record["storyPhase"] = std::min<std::int64_t>(stage, gameConfig().max_stage);
  // Saved before the event, so listeners already find the new stage in the record.
  playerInfo().save();
  dispatchEvent(Event{"director-next-finish"});
  return 0;
}

int Director::getStage() const {
  std::int64_t stage = playerInfo().integer("storyPhase", 1);
  return static_cast<int>(std::min<std::int64_t>(stage, gameConfig().max_stage));
}

Json Director::get_level() const { return field(playerInfoData(), "level"); }

void Director::createAds(const Json& count) {
  std::optional<Json> n = toNumber(count);
  if (!n) engine::fatal("Fatal error : not found num");
  std::int64_t divisor = n->is_number_float() ? static_cast<std::int64_t>(n->get<double>()) : n->get<std::int64_t>();
  std::int64_t r = random::between(1, 100);
  // A divisor of 3 lets 33 of the 100 draws through and 1 lets all through. Testing for zero first
  // avoids a division by zero.
  if (divisor <= 0 || r % divisor != 0) return;
  double threshold = toNumber(field(userInfoData(), "interstitial")).value_or(Json(1)).get<double>();
  // The comparison is strict, so with the default threshold of 1 stage 1 shows none.
  if (playerInfo().number("storyPhase", 1) > threshold) ads().show("interstitial");
}

void Director::saveImage(const engine::DisplayObjectPtr& group, bool fullResolution) {
  if (!group) engine::fatal("Fatal error : not found gorup");
  engine::CaptureOptions options;
  options.fullResolution = fullResolution;
  // The game gives the background as (1, 1, 1) on a 0-1 scale: white.
  options.background = engine::Color{255, 255, 255, 255};
  platform().capture(group, "share.jpg", engine::BaseDir::documents, options);
}

void Director::init() {
  if (field(playerInfoData(), "beganTime").is_null()) playerInfo().set("beganTime", wallClock().time());
  if (!mainConfig().isTested) return;
  GameConfig& tables = gameConfig();
  tables.charge_helper_interval = 30;
  engine::AlertDef alert;
  alert.title = "Debug Mode";
  alert.message = "Stage : " + toText(field(playerInfoData(), "storyPhase"));
  alert.buttons = {"OK"};
  alerts().showAlert(std::move(alert));
  for (int stage = 1; stage <= tables.max_stage; ++stage) {
    tables.story_value[static_cast<std::size_t>(stage - 1)] = {3, 6, 9};
  }
}

}  // namespace velmora::game
