// The avatar model (Model.avatar_model): the character's growth stages with their names, profiles
// and unlock flags, kept in "avatar_data.txt" and started from the shipped "Json/avatar_data.json".
// The record at position n is growth stage n.
#pragma once

#include "game/model/record_list.h"
#include "game/module/json.h"
#include "game/module/object.h"

#include <string>
#include <vector>

namespace velmora::game {

class AvatarModel : public EventObject {
 public:
  static constexpr const char* document = "avatar_data.txt";
  static constexpr const char* shipped = "avatar_data.json";

  Json data = Json::array();
  int dataNum = 0;
  /// The character's lines (`__avatar_comment`).
  const std::vector<std::string>& comment() const;

  void init();
  void reload();
  void getList();
  int getUnlockNum();
  /// The record at position id, or null; a missing id is fatal ("Fatal error : not found id").
  Json get(const Json& id);
  /// Unlocks growth stage id when there is a record for it (same message without id).
  void update(const Json& id);

 private:
  std::optional<std::size_t> index(const Json& id) const;
  RecordList list_{document, shipped};
};

AvatarModel& avatar_model();

}  // namespace velmora::game
