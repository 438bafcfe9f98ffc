// The line selector (Model.screen_model): reads "Json/short_story_data.json" once and picks the
// lines of one episode (`set`) or one short story (`setSS`) by stage and line set, in file order.
// Each picked line comes with its picture record: `bg`, `person1`, `popup` (and `person2` for a
// short story), as the line file gives them (a number, numeric text, "" or null).
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <string>
#include <vector>

namespace velmora::game {

class ScreenModel : public EventObject {
 public:
  static constexpr const char* lineFile = "short_story_data.json";

  std::vector<std::string> story;
  /// One picture record per line of `story`, or of `short_story` after setSS.
  Json image = Json::array();
  std::vector<std::string> short_story;
  int id = 0;
  int ss_id = 0;
  std::size_t storyNum = 0;
  std::size_t shortStoryNum = 0;

  /// Both arguments are required ("Fatal error : not found id" / "Fatal error : not found ss_id").
  void set(const Json& stage, const Json& set);
  void setSS(const Json& stage, const Json& set);
  /// The player record's `shortStory` + 1, saved.
  void updateSS();
  void init();

 private:
  const Json& lines();
  void select(const Json& stage, const Json& set, bool shortStory);
  Json lines_;
  bool loaded_ = false;
};

ScreenModel& screen_model();

}  // namespace velmora::game
