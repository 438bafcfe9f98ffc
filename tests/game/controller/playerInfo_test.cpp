#include "game/controller/playerInfo.h"

#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::EventRecorder;
using testing::FatalError;

class PlayerInfoTest : public testing::GameTest {
 protected:
  // The document has to exist and parse, since the decoded result is used without a check.
  Json stored() { return *json::decode(document("playerInfo.txt")); }
  void writeRecord(const std::string& text) { platform().storage().writeText("playerInfo.txt", text); }
};

TEST_F(PlayerInfoTest, first_init_writes_every_default_and_announces_it) {
  EventRecorder events(playerInfo());
  playerInfo().init();
  Json record = stored();
  // The whole record is compared, so a field added to the defaults has to be added here as well.
  Json expected{{"login_time", 0},    {"strength", 0},        {"strength_limit", 100}, {"potionLimit", 10},
                {"storyPhase", 1},    {"shortStory", 1},      {"prologue", 0},         {"epilogue", 0},
                {"twitter", 0},       {"review", 0},          {"tutorial", 0},         {"login_num", 0},
                {"level", 1},         {"lap", 1},             {"share_date", 0},       {"is_share", 1},
                {"charge_diff", 1800}, {"chargeShare", 0},    {"roulette_diff", 300},  {"roulette_time", 0},
                {"rarity", 0},        {"exp_num", 0},         {"iab_exp", 1},          {"iab_rare", 1}};
  EXPECT_EQ(record, expected) << record.dump();
  // These fields have no default and stay absent until something sets them.
  for (const char* absent : {"beganTime", "cached_level", "potion", "recoveryTime"}) {
    EXPECT_FALSE(record.contains(absent)) << absent;
  }
  EXPECT_EQ(events.names(), std::vector<std::string>{"playerInfo-reload"});
  EXPECT_EQ(events.events()[0]["data"], playerInfoData());
  EXPECT_EQ(document("playerInfo.txt").find(".0"), std::string::npos) << "whole numbers stay integers";
}

TEST_F(PlayerInfoTest, load_converts_texts_and_drops_unknown_fields) {
  // Texts that hold a number become numbers. A text that holds none gives way to the default, as
  // `potionLimit` does with 10; `recoveryTime` has no default, so the field is dropped.
  writeRecord(R"({"storyPhase":"5","potionLimit":"many","ispush":1,"experience":0,"beganTime":"12",)"
              R"("potion":"3","share_date":"20260101","recoveryTime":"x"})");
  EXPECT_EQ(playerInfo().load(), 0);
  Json& record = playerInfoData();
  EXPECT_EQ(record["storyPhase"], 5);
  EXPECT_EQ(record["potionLimit"], 10);
  EXPECT_EQ(record["potion"], 3);
  EXPECT_EQ(record["share_date"], 20260101);
  EXPECT_EQ(record["beganTime"], "12") << "beganTime is taken as stored";
  EXPECT_FALSE(record.contains("recoveryTime"));
  EXPECT_FALSE(record.contains("ispush"));
  EXPECT_FALSE(record.contains("experience"));
  EXPECT_FALSE(stored().contains("ispush")) << "the load saves the converted record back";
}

TEST_F(PlayerInfoTest, unreadable_documents_give_the_defaults) {
  // The last three parse as JSON but are not objects, so a successful parse is not enough.
  for (const char* text : {"not json", "[]", "5", "\"text\""}) {
    writeRecord(text);
    // Emptied in each round, or the values of the round before could pass for defaults.
    playerInfoData() = Json::object();
    playerInfo().init();
    EXPECT_EQ(playerInfoData()["storyPhase"], 1) << text;
    EXPECT_EQ(stored()["potionLimit"], 10) << text;
  }
}

TEST_F(PlayerInfoTest, set_saves_and_announces_once_while_save_is_silent) {
  playerInfo().init();
  EventRecorder events(playerInfo());
  playerInfo().set("potionLimit", 20);
  EXPECT_EQ(stored()["potionLimit"], 20);
  EXPECT_EQ(events.names().size(), 1u);
  playerInfoData()["review"] = 1;
  EXPECT_EQ(playerInfo().save(), 0);
  EXPECT_EQ(stored()["review"], 1);
  EXPECT_EQ(events.names().size(), 1u) << "save writes without an event";
}

TEST_F(PlayerInfoTest, an_empty_record_is_never_written_as_such) {
  EventRecorder events(playerInfo());
  // No value comes back here, unlike the 0 of an ordinary save.
  EXPECT_FALSE(playerInfo().save().has_value()) << "the defaults are filled in instead";
  EXPECT_EQ(stored()["level"], 1);
  EXPECT_EQ(events.names(), std::vector<std::string>{"playerInfo-reload"});
}

TEST_F(PlayerInfoTest, missing_key_or_value_is_fatal) {
  playerInfo().init();
  EXPECT_THROW(playerInfo().set("", 1), FatalError);
  EXPECT_THROW(playerInfo().set("potion", Json()), FatalError);
  // false is refused like null, while the 0 below is stored.
  EXPECT_THROW(playerInfo().set("potion", false), FatalError);
  EXPECT_THROW(playerInfo().setAll(Json()), FatalError);
  playerInfo().set("potion", 0);
  EXPECT_EQ(stored()["potion"], 0) << "0 is a value";
}

TEST_F(PlayerInfoTest, restart_login_and_reset) {
  playerInfo().init();
  playerInfoData()["prologue"] = 1;
  playerInfoData()["storyPhase"] = 16;
  playerInfoData()["lap"] = 2;
  // Sends the story back to its beginning but leaves the lap as it is.
  playerInfo().restart();
  Json record = stored();
  EXPECT_EQ(record["prologue"], 0);
  EXPECT_EQ(record["storyPhase"], 1);
  EXPECT_EQ(record["experience"], 0);
  EXPECT_EQ(record["lap"], 2);
  playerInfo().login();
  playerInfo().login();
  EXPECT_EQ(stored()["login_num"], 2);
  playerInfo().reset();
  // Reset leaves memory and disk empty; the defaults return with the next init.
  EXPECT_TRUE(playerInfoData().empty());
  EXPECT_FALSE(hasDocument("playerInfo.txt"));
}

TEST_F(PlayerInfoTest, numbers_out_of_range_give_way_to_the_previous_copy_before_clamping) {
  const std::string good = R"({"level":6,"lap":2,"storyPhase":6,"potionLimit":12})";
  struct Case {
    const char* record;
    bool withGoodCopy;
    std::int64_t level, lap;
  };
  const Case cases[] = {
      {R"({"level":-6,"lap":2,"storyPhase":6})", true, 6, 2},
      {R"({"level":6,"lap":1000000000,"storyPhase":6})", true, 6, 2},
      {R"({"level":1000000000,"lap":1000000000})", true, 6, 2},
      {R"({"level":6,"lap":2,"storyPhase":-3})", true, 6, 2},
      {R"({"level":6,"lap":2,"review":-5,"storyPhase":6})", true, 6, 2},  // in range: taken as it is
      // Without a good copy the record is still taken, its numbers brought into range.
      {R"({"level":-6,"lap":1000000000,"storyPhase":6})", false, 1, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    platform().storage().remove("playerInfo.txt.prev");
    if (c.withGoodCopy) platform().storage().writeText("playerInfo.txt.prev", good);
    writeRecord(c.record);
    playerInfoData() = Json::object();
    playerInfo().init();
    EXPECT_EQ(playerInfo().integer("level", 0), c.level);
    EXPECT_EQ(playerInfo().integer("lap", 0), c.lap);
    EXPECT_EQ(playerInfo().integer("storyPhase", 0), 6);
    if (c.withGoodCopy && std::string_view(c.record).find("review") == std::string_view::npos) {
      EXPECT_EQ(*json::decode(*platform().storage().readText("playerInfo.txt.prev")), *json::decode(good))
          << "the damaged record never becomes the good copy";
    }
  }
}

}  // namespace
}  // namespace velmora::game
