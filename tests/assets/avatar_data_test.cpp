// "Json/avatar_data.json" (the growth stages the album and the character overlay show) and the
// character's lines, "Json/avatar_comment.json".

#include "shipped_data.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::assets_test {
namespace {

TEST(AvatarData, one_growth_stage_per_stage_numbered_by_position_and_only_the_first_unlocked) {
  const nlohmann::json stages = loadJson("avatar_data.json");
  ASSERT_TRUE(stages.is_array());
  // The count has to match before the loop, which checks only the stages present and would miss an
  // absent one.
  ASSERT_EQ(stages.size(), static_cast<size_t>(tables().maxStage));
  for (size_t i = 0; i < stages.size(); ++i) {
    const nlohmann::json& s = stages[i];
    SCOPED_TRACE("growth stage at position " + std::to_string(i + 1));
    ASSERT_TRUE(s.is_object());
    // Ids count from 1, so the stage at index 0 has id 1. A missing id reads as null, which equals
    // no number and fails here.
    EXPECT_EQ(s.value("id", nlohmann::json()), static_cast<int>(i + 1));
    EXPECT_FALSE(s.value("name", "").empty());
    // The profile is laid out 200 wide at size 28 beside her picture: six short lines.
    const std::string detail = s.value("detail", "");
    EXPECT_FALSE(detail.empty());
    // At 28 a character, a 200-wide line holds seven, and six such lines make 42.
    EXPECT_LE(characters(detail), 42u) << detail;
    EXPECT_EQ(asNumber(s.value("unlock", nlohmann::json())), i == 0 ? 1.0 : 0.0);
  }
}

TEST(AvatarComment, thirty_five_short_lines_three_of_them_with_a_heart) {
  const nlohmann::json lines = loadJson("avatar_comment.json");
  ASSERT_TRUE(lines.is_array());
  ASSERT_EQ(lines.size(), 35u);
  int hearts = 0;
  for (const nlohmann::json& line : lines) {
    ASSERT_TRUE(line.is_string());
    const std::string text = line.get<std::string>();
    EXPECT_GE(characters(text), 5u) << text;
    EXPECT_LE(characters(text), 26u) << text;
    const std::string heart = "❤";
    // Only a heart at the very end counts. The size check comes first because the unsigned
    // subtraction would wrap on a shorter text and make compare throw.
    hearts += text.size() >= heart.size() && text.compare(text.size() - heart.size(), heart.size(), heart) == 0;
  }
  EXPECT_EQ(hearts, 3);
}

TEST(AvatarComment, the_game_says_the_shipped_lines) {
  const std::vector<std::string>& inGame = tables().avatarComment;
  // An empty table skips the test, since comparing it with the shipped lines would fail.
  if (inGame.empty()) GTEST_SKIP() << "the game tables are not part of this build";
  const nlohmann::json lines = loadJson("avatar_comment.json");
  ASSERT_TRUE(lines.is_array());
  // Vector equality also covers order, so the same lines rearranged fail.
  EXPECT_EQ(inGame, lines.get<std::vector<std::string>>())
      << "the game's character lines differ from assets/data/avatar_comment.json";
}

}  // namespace
}  // namespace velmora::assets_test
