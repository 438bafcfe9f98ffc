// The game's own files damaged by hand, by a full disk or by a folder in the way: every launch
// still reaches the home screen with the player's progress, through the previous good copy each
// save keeps, and numbers out of their range are brought back and saved sane.
#include "resilience_fixture.h"

#include "charge_fixture.h"
#include "game/controller/playerInfo.h"
#include "game/model/doll_model.h"
#include "game/model/story_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/network.h"
#include "game/plugin/analytics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::game {
namespace {

constexpr const char* kHome = "Controller.play";

// One way to spoil one document. The name also becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores; the text is not used when directory is set.
struct Damage {
  std::string name;
  std::string document;
  std::string text;        ///< what the document is replaced with
  bool directory = false;  ///< a folder where the document should be
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages; without it
// a struct appears as raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DocumentsTest : public testing::ResilienceTest, public ::testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    writeChargeResources();
    // A first session: level 6, two icons of id 1 collected, each change saved as play saves it.
    launch();
    ASSERT_TRUE(runUntil([this] { return onScene(kHome); }));
    // Kept from the healthy session to show after the damaged start that the account is still the
    // same one.
    uid_ = userInfoData()["id"];
    for (int level : {5, 6}) playerInfo().set("level", level);
    // One more save after level 6. The previous copy kept by this save then holds level 6 as well,
    // so the level can be recovered when the newest file is spoiled.
    playerInfo().set("exp_num", 2);
    doll_model().init(1);
    // Three harvests, so that the copy from before the last save still has two. This is why the
    // test asks for at least 2 and not for exactly 3.
    doll_model().update_harvest(1);
    doll_model().update_harvest(1);
    doll_model().update_harvest(1);
    // The session ends before the damage is done, so that it cannot write a good file over it.
    close();
  }
  void damage(const Damage& d) const {
    // Clears whatever is there first, since a folder cannot be created where a file of the same
    // name stands.
    std::filesystem::remove_all(documents() / d.document);
    if (d.directory) {
      // The inner folder keeps the outer one from being empty, and a plain remove fails on a
      // folder with content.
      std::filesystem::create_directories(documents() / d.document / "inside");
    } else {
      writeDocument(d.document, d.text);
    }
  }
  std::size_t sentTo(const std::string& endpoint) const {
    std::size_t n = 0;
    for (const SentRequest& sent : fnetwork().sent()) n += sent.url == server_->baseUrl() + endpoint ? 1 : 0;
    return n;
  }
  // Nothing answers these alerts, so they stay pending and a repeated report would be counted as
  // 2.
  int saveReports() const {
    int n = 0;
    for (const auto& alert : host_->platform().alerts().pending()) n += alert.message == "无法保存进度。" ? 1 : 0;
    return n;
  }
  Json uid_;
};

TEST_P(DocumentsTest, the_game_starts_with_its_progress) {
  const Damage& d = GetParam();
  damage(d);
  launch();
  ASSERT_TRUE(runUntil([this] { return onScene(kHome); })) << d.name << ": " << alertText();
  doll_model().init(1);
  EXPECT_EQ(playerInfoData()["level"], 6) << d.name;
  EXPECT_GE(recordValue(doll_model().get(1), "num"), 2) << d.name << ": the collection of the last good copy";
  EXPECT_EQ(userInfoData()["id"], uid_) << d.name << ": the account is kept";
  EXPECT_EQ(sentTo("user/register.php"), 0u) << d.name << ": no new account strands the old one's items";
  // A folder in the way stays in the way, so here only the single report is checked and no mended
  // file is expected.
  if (d.directory) {
    EXPECT_EQ(saveReports(), 1) << "a document that cannot be written is reported, once";
  } else {
    EXPECT_EQ(saveReports(), 0);
    std::optional<Json> mended = json::decode(document(d.document));
    ASSERT_TRUE(mended) << d.name << ": mended on the next save";
    // Parsing is not enough, since "null" and "[1,2,3]" parse as well. The player and session
    // documents must be objects, the icon document a list of records.
    EXPECT_TRUE(isObject(*mended) || isRecordList(*mended)) << d.name << ": " << mended->dump();
  }
}

// Besides text that does not parse, the table has valid JSON of the wrong shape and a session
// whose only flaw is the uid "-1". All of them must lead back to the last good copy.
const Damage kDamage[] = {
    {"record_truncated", "playerInfo.txt", R"({"level":6,"storyPh)"},
    {"record_garbage", "playerInfo.txt", "\x01\x02zz"},
    {"record_empty", "playerInfo.txt", ""},
    {"record_empty_list", "playerInfo.txt", "[]"},
    {"record_null", "playerInfo.txt", "null"},
    {"record_a_directory", "playerInfo.txt", "", true},
    {"icons_numbers", "doll_data.txt", "[1,2,3]"},
    {"icons_nested", "doll_data.txt", "[[1]]"},
    {"icons_true", "doll_data.txt", "[true]"},
    {"icons_empty_record", "doll_data.txt", "[{}]"},
    {"icons_null", "doll_data.txt", "[null]"},
    {"icons_null_id", "doll_data.txt", R"([{"id":null}])"},
    {"session_garbage", "userInfo.txt", "garbage"},
    {"session_truncated", "userInfo.txt", R"({"uid":"1)"},
    {"session_bad_uid", "userInfo.txt", R"({"uid":"-1","token":"t"})"},
};

INSTANTIATE_TEST_SUITE_P(Damaged, DocumentsTest, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

class RecordRangeTest : public testing::GameTest {};

TEST_F(RecordRangeTest, absurd_numbers_are_brought_into_range_and_saved_sane) {
  platform().storage().writeText(PlayerInfo::document,
                                 R"({"level":1e308,"storyPhase":-1,"lap":"0","strength":-5,"potion":-3,)"
                                 R"("exp_num":"1e400","shortStory":0,"iab_exp":9,"tutorial":7})");
  playerInfo().init();
  const Json& record = playerInfoData();
  EXPECT_EQ(record["level"], 1000000);
  EXPECT_EQ(record["storyPhase"], 1) << "no stage 0 or -1: pictures are asked for by stage";
  EXPECT_EQ(record["lap"], 1);
  EXPECT_EQ(record["strength"], 0);
  EXPECT_EQ(record["potion"], 0);
  EXPECT_EQ(record["shortStory"], 1);
  EXPECT_EQ(record["iab_exp"], 3);
  EXPECT_EQ(record["tutorial"], 3);
  EXPECT_EQ(record["exp_num"], 0) << "a number no double can hold reads as none";
  Json saved = *json::decode(document(PlayerInfo::document));
  EXPECT_EQ(saved["level"], 1000000) << "never written back overflowed";
  EXPECT_EQ(playerInfo().integer("level"), 1000000);
}

TEST_F(RecordRangeTest, a_story_list_of_nothing_is_repaired_from_the_shipped_list) {
  std::filesystem::create_directories(resources() / "Json");
  // The stream is a temporary that closes at the end of the statement, so the list is completely
  // on disk before init() reads it.
  std::ofstream(resources() / "Json" / "story_data.json") << R"([{"id":1,"unlock":0},{"id":2,"unlock":0}])";
  // An empty list is valid JSON, yet it has to count as damaged: without stories there would be
  // nothing to show.
  platform().storage().writeText("story_data.txt", "[]");
  story_model().init();
  EXPECT_EQ(story_model().dataNum, 2);
  EXPECT_EQ(json::decode(document("story_data.txt"))->size(), 2u);
}

TEST_F(RecordRangeTest, a_torn_last_line_of_the_analytics_log_is_dropped_on_open) {
  // The second line breaks off inside a key and has no line end, as when writing stopped halfway.
  platform().storage().writeText(Analytics::logDocument, "{\"time\":1,\"name\":\"a\",\"params\":{}}\n{\"time\":2,\"na");
  // Logging opens the file, and the torn piece has to go before "b" is added. Otherwise the new
  // event would be joined to it and both would be unreadable.
  analytics().logEvent("b");
  std::istringstream lines(document(Analytics::logDocument));
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) {
    std::optional<Json> event = json::decode(line);
    ASSERT_TRUE(event) << line;
    names.push_back((*event)["name"]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace velmora::game
