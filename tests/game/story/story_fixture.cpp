/*
 * Builds the small world the story tests run in: line, story and growth files written as
 * resources, placeholder pictures, and the scenes navigation can reach. SetUp runs the base set-up
 * first, because the resource directory and the platform it writes to come from there, and
 * initialises the player record last. The helpers then let a test swap the line file, read the
 * record or the current scene, and tap an episode to its end while stepping the headless clock.
 */
#include "story_fixture.h"

#include "game/controller/play.h"
#include "game/controller/playerInfo.h"
#include "game/controller/screen.h"
#include "game/module/sceneflow.h"
#include "game/view/screen_view.h"

#include <fstream>

namespace velmora::game::testing {

namespace {
// The charge screen of this build's tests: a scene that only has to exist.
class StandInCharge : public SceneController {};
class StandInAlbum : public SceneController {};
}  // namespace

void StoryTest::SetUp() {
  GameTest::SetUp();
  lines(Json::array({{0, 1, "序一", 1, "", ""}, {0, 1, "序二", 1, 2, ""}}));
  writeResource("Json/story_data.json", storyList());
  Json growth = Json::array();
  for (int n = 1; n <= 16; ++n) growth.push_back({{"id", n}, {"name", "阶段" + std::to_string(n)}, {"unlock", n == 1 ? 1 : 0}});
  writeResource("Json/avatar_data.json", growth);
  for (int n = 1; n <= 16; ++n) addPicture("Images/avatar/" + std::to_string(n) + ".png", 200, 400);
  addPicture("Images/story/end/1.jpg", 600, 800);
  addPicture("Images/story/end/2.jpg", 600, 800);
  addPicture("Images/story/end/3.jpg", 600, 800);
  addPicture("Images/story/person/20.png", 200, 300);
  addPicture("Images/story/person/7.png", 200, 300);
  addPicture("Images/story/charge.png", 600, 200);
  addPicture("Images/story/talk.png", 40, 40);
  addPicture("Images/story/popup/3.png", 360, 220);
  addPicture("Images/story/popup/4.png", 360, 220);
  addPicture("Images/charge/bg/1.jpg", 640, 1136);
  addPicture("Images/play/evolution/change.png", 560, 400);
  sceneflow().registerScene<StoryScene>(StoryScene::name);
  sceneflow().registerScene<HomeScene>(HomeScene::name);
  sceneflow().registerScene<StandInCharge>("Controller.charge");
  sceneflow().registerScene<StandInAlbum>("Controller.album");
  playerInfo().init();
}

void StoryTest::writeResource(const std::string& name, const Json& value) {
  std::filesystem::path file = resources() / name;
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before the next step reads it.
  std::ofstream(file) << value.dump();
}

void StoryTest::lines(const Json& rows) {
  Json file = Json::array();
  int serial = 1;
  for (const Json& row : rows) {
    // Six given values become eight columns: a serial counting from 1 goes in front and an empty
    // column before the last. A first row {3, 103, "甲", 2, 7, 3} is written as {1, 3, 103, "甲", 2,
    // 7, "", 3}.
    file.push_back({serial++, row[0], row[1], row[2], row[3], row[4], "", row[5]});
  }
  writeResource("Json/short_story_data.json", file);
}

Json StoryTest::storyList(int count) {
  Json list = Json::array();
  for (int n = 0; n < count; ++n) {
    list.push_back({{"id", n}, {"title", "第" + std::to_string(n) + "话"}, {"unlock", n == 0 ? 1 : 0},
                    {"ss_id", n == 0 ? 1 : 100 + n}});
  }
  return list;
}

std::int64_t StoryTest::record(const std::string& key) { return playerInfo().integer(key, -999); }

std::string StoryTest::sceneName() { return sceneflow().getCurrentSceneName(); }

int StoryTest::tapThroughEpisode(int limit) {
  int taps = 0;
  std::string scene = sceneName();
  // A popup card also stops the loop, so the test itself has to tap the card at the end of a lap.
  // A line still being typed takes one tap to reveal and another to leave, so the count is of taps
  // and not of lines.
  while (taps < limit && sceneName() == scene && screen_view().sceneGroup && !screen_view().popupGroup) {
    headless().tap(320, 300);
    advance(20);
    ++taps;
  }
  return taps;
}

}  // namespace velmora::game::testing
