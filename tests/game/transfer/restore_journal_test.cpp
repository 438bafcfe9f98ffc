// A restore replaces several documents; a crash anywhere in it must end, at the next launch, in
// either the old documents or the new ones, never a mix. The crash is a write that fails at a
// step and every write after it (the process is gone), then the next launch's finishing step.
#include "game/model/progress_model.h"
#include "game/module/json.h"
#include "support/game_fixture.h"

#include <velmora/engine/storage.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::game {
namespace {

const Json kOldDocuments = {
    {"playerInfo.txt", {{"storyPhase", 1}, {"level", 1}}},
    {"doll_data.txt", Json::array({{{"id", 1}, {"num", 0}}})},
    {"story_data.txt", Json::array({{{"id", 1}, {"unlock", 0}}})},
    {"avatar_data.txt", Json::array({{{"id", 1}, {"unlock", 1}}})},
    {"userInfo.txt", {{"uid", "5"}, {"token", "aaaa"}}},
};
const Json kSnapshot = {
    {"playerInfo.txt", {{"storyPhase", 3}, {"level", 3}}},
    {"doll_data.txt", Json::array({{{"id", 1}, {"num", 7}}, {{"id", 2}, {"num", 1}}})},
    {"story_data.txt", Json::array({{{"id", 1}, {"unlock", 1}}, {{"id", 2}, {"unlock", 1}}})},
    {"avatar_data.txt", Json::array({{{"id", 1}, {"unlock", 1}}, {{"id", 2}, {"unlock", 1}}})},
};
const Json kProfile = {{"uid", "9"}, {"token", "bbbb"}, {"item", 3}};

class RestoreJournal : public testing::GameTest {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(documents() / name, std::ios::trunc) << text;
  }
  Json read(const std::string& name) {
    std::ifstream in(documents() / name);
    std::stringstream text;
    text << in.rdbuf();
    std::optional<Json> decoded = json::decode(text.str());
    return decoded ? *decoded : Json("(unreadable: " + text.str() + ")");
  }
  void startOver() {
    std::filesystem::remove_all(documents());
    std::filesystem::create_directories(documents());
    for (const auto& [name, document] : kOldDocuments.items()) write(name, json::encode(document));
    write("charge_data.txt", R"([{"id":1}])");
  }
  // Every document as the old player's, or every one as the moved player's.
  std::string whose() {
    bool old = true;
    bool moved = true;
    for (const auto& [name, document] : kSnapshot.items()) {
      old = old && read(name) == kOldDocuments[name];
      moved = moved && read(name) == document;
    }
    old = old && read("userInfo.txt") == kOldDocuments["userInfo.txt"];
    moved = moved && read("userInfo.txt") == kProfile;
    return old ? "old" : moved ? "moved" : "a mix";
  }
};

TEST_F(RestoreJournal, a_restore_cut_short_at_any_write_is_finished_at_the_next_launch) {
  const std::string journal =
      json::encode(Json{{"profile", kProfile}, {"snapshot", {{"version", 4}, {"documents", kSnapshot}}}});
  int writes = 0;
  for (int dieAt = 0;; ++dieAt) {
    startOver();
    write(ProgressModel::journalDocument, journal);
    int started = 0;
    platform().storage().setWriteFault([&](engine::WriteStep step) {
      if (step == engine::WriteStep::openTemp) ++started;
      return started <= dieAt;
    });
    ProgressModel::finishInterruptedRestore();
    platform().storage().setWriteFault({});
    writes = started;
    bool died = started > dieAt;
    ProgressModel::finishInterruptedRestore();  // the next launch
    EXPECT_EQ(whose(), "moved") << "died at write " << dieAt;
    EXPECT_FALSE(hasDocument(ProgressModel::journalDocument)) << dieAt;
    EXPECT_FALSE(hasDocument("charge_data.txt")) << "the old player's potion cache goes";
    EXPECT_EQ(read(ProgressModel::stateDocument)["version"], 4);
    if (!died) break;
    ASSERT_LT(dieAt, 100);
  }
  EXPECT_GE(writes, 5) << "every document and the session are written";

  // A journal whose own write was cut short never replaced anything.
  startOver();
  write(ProgressModel::journalDocument, journal.substr(0, journal.size() / 2));
  EXPECT_FALSE(ProgressModel::finishInterruptedRestore());
  EXPECT_EQ(whose(), "old");
  EXPECT_FALSE(hasDocument(ProgressModel::journalDocument));
}

}  // namespace
}  // namespace velmora::game
