/*
 * Holds the avatar records in memory, writes them through list_ and announces results as events.
 * Until init has loaded the list it is empty, so every numeric id is out of range.
 */
#include "game/model/avatar_model.h"

#include "game/module/game_config.h"
#include "game/module/package.h"

#include <velmora/engine/fatal.h>

namespace velmora::game {

AvatarModel& avatar_model() { return package::loaded<AvatarModel>(); }

const std::vector<std::string>& AvatarModel::comment() const { return gameConfig().avatar_comment; }

void AvatarModel::init() {
  data = list_.load();
  dataNum = static_cast<int>(data.size());
  reload();
}

// Writes the list in memory back instead of reading it again, so init also saves what it has just
// loaded.
void AvatarModel::reload() {
  list_.save(data, false);
  dispatchEvent(Event{"avatar_model-reload", {{"data", data}}});
}

void AvatarModel::getList() { dispatchEvent(Event{"avatar_model-getList-finish", {{"data", data}}}); }

int AvatarModel::getUnlockNum() {
  int count = unlockedCount(data);
  dispatchEvent(Event{"avatar_model-getUnlockNum-finish", {{"count", count}}});
  return count;
}

std::optional<std::size_t> AvatarModel::index(const Json& id) const {
  std::optional<Json> number = toNumber(id);
  if (id.is_null() || !number) engine::fatal("Fatal error : not found id");
  if (!number) return std::nullopt;
  double n = number->get<double>();
  // With 5 records, id 5 gives offset 4, while 0 and 6 give nothing.
  if (n < 1 || n > static_cast<double>(data.size())) return std::nullopt;
  return static_cast<std::size_t>(n) - 1;
}

Json AvatarModel::get(const Json& id) {
  std::optional<std::size_t> at = index(id);
  Json record = at ? data[*at] : Json();
  // Sent for an out-of-range id too, with null as its data.
  dispatchEvent(Event{"avatar_model-get-finish", {{"data", record}}});
  return record;
}

// Saves at once but sends no event; an out-of-range id changes nothing.
void AvatarModel::update(const Json& id) {
  std::optional<std::size_t> at = index(id);
  if (!at) return;
  data[*at]["unlock"] = 1;
  list_.save(data, false);
}

}  // namespace velmora::game
