// "Json/story_data.json" (the episodes the album lists and the story scene plays) and
// "Json/short_story_data.json" (their lines): every episode the game can start has lines, every
// meter threshold of every stage opens a short story, and every line names pictures by number.

#include "shipped_data.h"

#include <gtest/gtest.h>

#include <velmora/engine/text_layout.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace velmora::assets_test {
namespace {

// Columns of a line, counted from 1 as the line selector reads them.
enum Column { kStage = 2, kSet = 3, kText = 4, kBackground = 5, kPerson = 6, kPerson2 = 7, kOverlay = 8 };

const nlohmann::json& column(const nlohmann::json& row, Column c) {
  static const nlohmann::json absent;
  return row.size() >= static_cast<size_t>(c) ? row[c - 1] : absent;
}

// What a picture column holds: absent (null), no picture (""), or a picture number.
bool isPictureValue(const nlohmann::json& v) {
  if (v.is_null() || v == "") return true;
  const auto n = asNumber(v);
  return n && *n >= 1 && *n == static_cast<int>(*n);
}

class StoryData : public testing::Test {
 protected:
  void SetUp() override {
    records_ = loadJson("story_data.json");
    lines_ = loadJson("short_story_data.json");
    ASSERT_TRUE(records_.is_array());
    ASSERT_TRUE(lines_.is_array());
    for (const nlohmann::json& row : lines_) {
      const auto stage = asNumber(column(row, kStage));
      const auto set = asNumber(column(row, kSet));
      if (stage && set) sets_[{static_cast<int>(*stage), static_cast<int>(*set)}].push_back(&row);
    }
  }
  // The rows of one (stage, set), in file order: what `set` and `setSS` select.
  const std::vector<const nlohmann::json*>& select(int stage, int set) { return sets_[{stage, set}]; }

  nlohmann::json records_, lines_;
  std::map<std::pair<int, int>, std::vector<const nlohmann::json*>> sets_;
};

TEST_F(StoryData, records_are_episodes_numbered_from_zero_by_position) {
  const int epilogues = 3;  // laps 1, 2 and 3-and-later
  ASSERT_GE(records_.size(), static_cast<size_t>(tables().maxStage + epilogues));
  for (size_t i = 0; i < records_.size(); ++i) {
    const nlohmann::json& r = records_[i];
    SCOPED_TRACE("story record at position " + std::to_string(i + 1));
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r.value("id", nlohmann::json()), static_cast<int>(i));
    const std::string title = r.value("title", "");
    EXPECT_FALSE(title.empty());
    // The album writes "第16话" or "番外篇2" and three spaces before the title in a 490-wide cell.
    EXPECT_LE(characters(title), 9u) << title;
    ASSERT_TRUE(asNumber(r.value("ss_id", nlohmann::json())).has_value());
    const auto unlock = asNumber(r.value("unlock", nlohmann::json()));
    ASSERT_TRUE(unlock == 0.0 || unlock == 1.0);
    if (*unlock == 0.0) {
      EXPECT_FALSE(r.value("conditions", "").empty()) << "a locked episode explains how to unlock it";
    }
  }
  EXPECT_EQ(asNumber(records_[0]["unlock"]), 1.0) << "episode 0 is never unlocked by the game";
}

TEST_F(StoryData, every_episode_the_game_can_play_has_lines) {
  // The prologue is stage 0, set 1; episode n plays stage n with its record's set (the album replays
  // episode 0 the same way); the epilogues are episodes 16, 17 and 18.
  EXPECT_FALSE(select(0, 1).empty()) << "no prologue";
  for (size_t i = 0; i < records_.size(); ++i) {
    const int episode = static_cast<int>(i);
    const int set = static_cast<int>(asNumber(records_[i]["ss_id"]).value_or(-1));
    EXPECT_FALSE(select(episode, set).empty()) << "episode " << episode << " (stage " << episode << ", set "
                                               << set << ") has no lines";
  }
  EXPECT_EQ(asNumber(records_[0]["ss_id"]), 1.0) << "episode 0 replays the prologue";
}

TEST_F(StoryData, episodes_do_not_share_a_set_with_the_short_stories_of_their_stage) {
  const Tables& t = tables();
  for (int stage = 1; stage <= t.maxStage; ++stage) {
    const int set = static_cast<int>(asNumber(records_[static_cast<size_t>(stage)]["ss_id"]).value_or(-1));
    const int shortStories = static_cast<int>(t.storyValue[static_cast<size_t>(stage - 1)].size()) - 1;
    EXPECT_TRUE(set < 1 || set > shortStories)
        << "episode " << stage << " plays set " << set << ", which is also short story " << set;
  }
}

TEST_F(StoryData, every_threshold_before_the_limit_opens_a_short_story) {
  const Tables& t = tables();
  for (int stage = 1; stage <= t.maxStage; ++stage) {
    const auto& row = t.storyValue[static_cast<size_t>(stage - 1)];
    for (int k = 1; k + 1 <= static_cast<int>(row.size()); ++k) {
      const auto& lines = select(stage, k);
      ASSERT_FALSE(lines.empty()) << "stage " << stage << " has no short story " << k << " (meter " << row[k - 1]
                                  << ")";
      // Only the first line is shown, in a popup 400 wide at size 24: three lines of text at most.
      const std::string text = column(*lines.front(), kText).get<std::string>();
      EXPECT_LE(characters(text), 48u) << text;
    }
  }
}

// The typewriter lays a line out in its box by the engine's line-breaking rules: at size 28 in
// the episode player's 500, and at size 24 in the short-story panel's 400. No line of the shipped
// text may open with closing punctuation or end with opening punctuation there.
TEST_F(StoryData, every_line_wrapped_in_its_box_keeps_punctuation_with_its_words) {
  struct Box {
    const char* name;
    double fontSize, width;
  };
  const Box boxes[] = {{"episode text box", 28, 500}, {"short-story panel", 24, 400}};
  for (const nlohmann::json& row : lines_) {
    if (!column(row, kText).is_string()) continue;
    const std::string text = column(row, kText).get<std::string>();
    for (const Box& box : boxes) {
      const std::vector<char32_t> codes = engine::decodeUtf8(text);
      std::vector<double> advances;
      for (char32_t c : codes) advances.push_back(engine::headlessAdvance(c, box.fontSize));
      std::vector<size_t> starts = engine::wrapPoints(codes, advances, box.width, engine::WrapRule::pen);
      for (size_t at : starts) {
        EXPECT_FALSE(engine::isLineStartForbidden(codes[at]))
            << box.name << ": a line opens with " << engine::encodeUtf8(codes[at]) << " in " << text;
        EXPECT_FALSE(engine::isLineEndForbidden(codes[at - 1]))
            << box.name << ": a line ends with " << engine::encodeUtf8(codes[at - 1]) << " in " << text;
      }
    }
  }
}

// A set of lines is one scene: every line of it shows the same background, so the picture does not
// jump between places (or from night to day) while the words stay in one.
TEST_F(StoryData, every_line_of_a_set_shares_one_setting) {
  for (const auto& [key, rows] : sets_) {
    std::set<std::string> settings;
    for (const nlohmann::json* row : rows) settings.insert(column(*row, kBackground).dump());
    EXPECT_EQ(settings.size(), 1u) << "stage " << key.first << " set " << key.second << " moves between backgrounds "
                                   << ::testing::PrintToString(settings);
  }
}

// A short story at a threshold of stage s plays after the prologue and the episodes of stages 1 to
// s - 1: the people and pets it names must have been met there first.
TEST_F(StoryData, short_stories_name_only_the_cast_met_before_them) {
  const char* cast[] = {"团子", "糖婆婆", "许晴", "阿珂", "小周"};
  std::map<int, std::string> episodeText;  // stage → its prologue or episode lines, as played
  for (int stage = 0; stage <= tables().maxStage; ++stage) {
    const int set = stage == 0 ? 1 : records_[static_cast<size_t>(stage)].value("ss_id", 0);
    for (const nlohmann::json* row : select(stage, set)) episodeText[stage] += column(*row, kText).get<std::string>();
  }
  for (int stage = 1; stage <= tables().maxStage; ++stage) {
    const int episodeSet = records_[static_cast<size_t>(stage)].value("ss_id", 0);
    std::string met;
    for (int before = 0; before < stage; ++before) met += episodeText[before];
    for (const auto& [key, rows] : sets_) {
      if (key.first != stage || key.second == episodeSet) continue;
      for (const nlohmann::json* row : rows) {
        const std::string text = column(*row, kText).get<std::string>();
        for (const char* name : cast) {
          if (text.find(name) != std::string::npos) {
            EXPECT_NE(met.find(name), std::string::npos)
                << "stage " << stage << " short story " << key.second << " names " << name << " before the player met them: " << text;
          }
        }
      }
    }
  }
}

TEST_F(StoryData, lines_hold_a_text_and_picture_numbers_in_their_columns) {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const nlohmann::json& row = lines_[i];
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + row.dump());
    ASSERT_TRUE(row.is_array());
    ASSERT_EQ(row.size(), 8u);
    const auto stage = asNumber(column(row, kStage));
    ASSERT_TRUE(stage.has_value());
    EXPECT_GE(*stage, 0);
    EXPECT_LE(*stage, tables().maxStage + 2);
    EXPECT_GE(asNumber(column(row, kSet)).value_or(0), 1);
    ASSERT_TRUE(column(row, kText).is_string());
    const std::string text = column(row, kText).get<std::string>();
    EXPECT_FALSE(text.empty());
    // The episode text box is 500 wide at size 28: three lines.
    EXPECT_LE(characters(text), 54u);
    for (Column c : {kBackground, kPerson, kPerson2, kOverlay}) {
      EXPECT_TRUE(isPictureValue(column(row, c))) << "column " << c;
    }
  }
}

}  // namespace
}  // namespace velmora::assets_test

namespace velmora::assets_test {
namespace {

// Everything a player reads is Chinese: a Latin letter in a shipped text is a placeholder or a slip.
TEST(ShippedText, player_facing_texts_carry_no_latin_letters) {
  std::vector<std::pair<std::string, std::string>> texts;  // (where, text)
  const auto collect = [&](const char* file, std::initializer_list<const char*> fields) {
    const nlohmann::json records = loadJson(file);
    for (size_t i = 0; i < records.size(); ++i) {
      for (const char* f : fields) {
        if (records[i].contains(f)) texts.emplace_back(std::string(file) + " #" + std::to_string(i + 1) + " " + f,
                                                       records[i][f].get<std::string>());
      }
    }
  };
  collect("doll_data.json", {"name", "detail"});
  collect("avatar_data.json", {"name", "detail"});
  collect("story_data.json", {"title", "conditions"});
  const nlohmann::json lines = loadJson("short_story_data.json");
  for (size_t i = 0; i < lines.size(); ++i) {
    texts.emplace_back("short_story_data.json line " + std::to_string(i + 1), lines[i][kText - 1].get<std::string>());
  }
  for (const nlohmann::json& c : loadJson("avatar_comment.json")) texts.emplace_back("avatar_comment.json", c);
  for (const auto& [where, text] : texts) {
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
        << where << ": " << text;
  }
}

}  // namespace
}  // namespace velmora::assets_test
