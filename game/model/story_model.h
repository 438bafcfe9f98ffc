// The story model (Model.story_model): the episodes with their titles, line sets and unlock flags,
// kept in "story_data.txt" and started from the shipped "Json/story_data.json". The record at
// position n + 1 describes episode n; positions 17 to 19 are the epilogues of lap 1, 2 and 3+.
// Every unlock is reported to the game server ("user/set_story.php").
#pragma once

#include "game/model/record_list.h"
#include "game/module/json.h"
#include "game/module/object.h"

namespace velmora::game {

class StoryModel : public EventObject {
 public:
  static constexpr const char* document = "story_data.txt";
  static constexpr const char* shipped = "story_data.json";

  Json data = Json::array();
  /// 10 until the list is loaded.
  int dataNum = 10;

  void init();
  void reload();
  void getList();
  int getCheckNum();
  /// Unlocks the record at the 1-based position and reports it; a missing position is fatal
  /// ("Fatal error : not found id"). A position without a record changes and reports nothing.
  void update(const Json& position);
  /// The episode number of the current lap's epilogue: 16, 17, then 18 from lap 3 on.
  int get_epilogue() const;
  /// The record at the 1-based position, or null.
  const Json& at(int position) const;
  /// The `ss_id` of the record at the 1-based position (1 when it has none).
  int lineSet(int position) const;

 private:
  void save() const;
  RecordList list_{document, shipped};
};

StoryModel& story_model();

}  // namespace velmora::game
