/*
 * Holds the episode list in memory, writes it back after each unlock and tells the server about
 * it. init loads the list through RecordList and saves it straight away, so a first start turns
 * the shipped list into the player's copy. Positions are 1-based throughout, and at does the range
 * check that lineSet and update rely on.
 */
#include "game/model/story_model.h"

#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/print.h"

#include <velmora/engine/fatal.h>

namespace velmora::game {

StoryModel& story_model() { return package::loaded<StoryModel>(); }

void StoryModel::init() {
  data = list_.load();
  dataNum = static_cast<int>(data.size());
  reload();
}

void StoryModel::save() const {
  // With no records there is nothing of the player's to keep, so the document is left as it is.
  if (data.empty()) return;
  list_.save(data, true);
}

void StoryModel::reload() {
  save();
  dispatchEvent(Event{"story_model-reload", {{"data", data}}});
}

void StoryModel::getList() { dispatchEvent(Event{"story_model-getList-finish", {{"data", data}}}); }

int StoryModel::getCheckNum() {
  int count = unlockedCount(data);
  dispatchEvent(Event{"story_model-getCheckNum-finish", {{"data", count}}});
  return count;
}

// The reference points into data or to a static null, so it must not be kept across a change of
// the list.
const Json& StoryModel::at(int position) const {
  static const Json none;
  if (!data.is_array() || position < 1 || static_cast<std::size_t>(position) > data.size()) return none;
  return data[static_cast<std::size_t>(position - 1)];
}

int StoryModel::lineSet(int position) const {
  std::optional<Json> set = toNumber(field(at(position), "ss_id"));
  return set ? static_cast<int>(set->get<double>()) : 1;
}

void StoryModel::update(const Json& position) {
  std::optional<Json> number = toNumber(position);
  if (position.is_null() || !number) engine::fatal("Fatal error : not found id");
  if (!number) return;
  int n = static_cast<int>(number->get<double>());
  // Guards the index below: position 1 maps to index 0, while 0 or a position past the end stops
  // here.
  if (at(n).is_null()) return;
  data[static_cast<std::size_t>(n - 1)]["unlock"] = 1;
  // Saved before the user id check, so an unlock is kept even when there is no user to report it
  // for.
  save();

  // The unlock stands on its own: the report is logged and never waited for.
  if (field(userInfoData(), "id").is_null()) return;
  Json fields = user_model().sessionFields();
  fields["story_id"] = n;
  fnetwork().request(mainConfig().urlBase + "user/set_story.php", "POST",
                     [](const NetworkEvent& event) { VPRINT("story_model.update", event.response); }, fields);
}

// A record without a lap counts as lap 1. The result is an episode number, one less than the
// position at expects: with max_stage 16, lap 2 gives 17, whose record is at position 18.
int StoryModel::get_epilogue() const {
  int maxStage = gameConfig().max_stage;
  std::int64_t lap = playerInfo().integer("lap", 1);
  if (lap >= 3) return maxStage + 2;
  if (lap == 2) return maxStage + 1;
  return maxStage;
}

}  // namespace velmora::game
