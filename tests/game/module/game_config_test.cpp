/*
 * Checks the built-in game tables for consistency: the stage thresholds, the pictures chosen per
 * stage and the character's lines. Nothing is set up, as the tables come ready from gameConfig().
 * Stages are counted from 1 to 16.
 */
#include "game/module/display_v2.h"
#include "game/module/game_config.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::game {
namespace {

TEST(GameConfig, every_stage_row_ascends_and_ends_at_its_limit) {
  const GameConfig& tables = gameConfig();
  ASSERT_EQ(tables.story_value.size(), 16u);
  for (int stage = 1; stage <= 16; ++stage) {
    const auto& row = tables.storyRow(stage);
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end())) << stage;
    // As the row is sorted, its largest value is also its last, which is the stage's limit.
    EXPECT_EQ(tables.storyLimit(stage), *std::max_element(row.begin(), row.end()));
  }
  EXPECT_EQ(tables.storyLimit(1), 30);
  EXPECT_EQ(tables.storyLimit(2), 45);
  EXPECT_EQ(tables.storyLimit(16), 900);
}

TEST(GameConfig, per_stage_pictures) {
  const GameConfig& tables = gameConfig();
  ASSERT_EQ(tables.avatar_src.size(), 18u);
  EXPECT_EQ(tables.avatar_src[1], "Images/avatar/1.png");
  // The last two entries share one picture.
  EXPECT_EQ(tables.avatar_src[17], tables.avatar_src[16]);
  EXPECT_EQ(GameConfig::perStage(tables.charge_bg, 1), "Images/charge/bg/2.jpg");
  EXPECT_EQ(GameConfig::perStage(tables.charge_bg, 15), "Images/charge/bg/6.jpg");
  EXPECT_EQ(GameConfig::perStage(tables.home_bg, 9), "Images/play/bg/1.jpg");
  EXPECT_EQ(tables.avatar_array[12], 12);
  EXPECT_EQ(tables.iab_exp_str.at(2), "经验值2倍DVD");
  EXPECT_EQ(tables.iab_rare_str.at(5), "超稀有香水");
}

TEST(GameConfig, the_characters_lines) {
  const auto& lines = gameConfig().avatar_comment;
  ASSERT_EQ(lines.size(), 35u);
  int hearts = 0;
  for (const std::string& line : lines) {
    // Counts characters, not bytes: a Chinese character takes three bytes in UTF-8, so size()
    // would give about three times the length.
    std::size_t length = splitCharacters(line).size();
    EXPECT_GE(length, 5u) << line;
    EXPECT_LE(length, 26u) << line;
    // The heart is three bytes in UTF-8. The size check comes first because size() - 3 would wrap
    // around on a shorter line and substr would throw.
    if (line.size() >= 3 && line.substr(line.size() - 3) == "❤") ++hearts;
  }
  EXPECT_EQ(hearts, 3);
}

}  // namespace
}  // namespace velmora::game
