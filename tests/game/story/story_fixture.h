// A game on the headless platform with a small line file, story list and growth list, the scenes
// of the story and the home screen, and a stand-in charge screen so navigation has somewhere to go.
#pragma once

#include "game/module/json.h"
#include "support/game_fixture.h"

#include <string>

namespace velmora::game::testing {

class StoryTest : public GameTest {
 protected:
  void SetUp() override;

  void writeResource(const std::string& name, const Json& value);
  /// Stage, set, text, bg, person1, popup rows for the line file.
  void lines(const Json& rows);
  /// A story list of `count` records (position n + 1 = episode n, ss_id 100 + n).
  Json storyList(int count = 19);
  void advance(int ms) { headless().advance(ms); }
  /// The record field as a whole number.
  std::int64_t record(const std::string& key);
  std::string sceneName();
  /// Taps until the episode on screen has ended (at most `limit` taps).
  int tapThroughEpisode(int limit = 100);
};

}  // namespace velmora::game::testing
