#include <gtest/gtest.h>

#include "velmora/engine/text_layout.h"

namespace velmora::engine {
namespace {

std::vector<std::string> lines(const TextLayout& l) {
  std::vector<std::string> out;
  for (const auto& line : l.lines) out.push_back(line.text);
  return out;
}

TEST(TextLayoutTest, line_feeds_split_and_the_widest_line_gives_the_width) {
  const TextLayout l = headlessLayout("ab\n图标", 10, 0);
  EXPECT_EQ(lines(l), (std::vector<std::string>{"ab", "图标"}));
  EXPECT_DOUBLE_EQ(l.width, 20);
  EXPECT_DOUBLE_EQ(l.height, 24);
  EXPECT_EQ(headlessLayout("", 10, 0).lines.size(), 1u);
  EXPECT_EQ(headlessLayout("a\n", 10, 0).lines.size(), 2u);
}

TEST(TextLayoutTest, cjk_wraps_between_any_characters_and_latin_at_spaces) {
  EXPECT_EQ(lines(headlessLayout("一二三四五", 10, 25)), (std::vector<std::string>{"一二", "三四", "五"}));
  // 0.55 × 10 per character: "hello " fits 40, "world" goes to the next line without its space.
  EXPECT_EQ(lines(headlessLayout("hello world", 10, 40)), (std::vector<std::string>{"hello", "world"}));
  // A word longer than the line is cut where it overflows.
  EXPECT_EQ(lines(headlessLayout("abcdefghij", 10, 22)), (std::vector<std::string>{"abcd", "efgh", "ij"}));
}

// Ten full-width characters of 10 in a line 50 wide: where each text breaks. No line may open with
// closing punctuation or end with opening punctuation; one closing mark may hang past the edge.
TEST(TextLayoutTest, cjk_punctuation_never_opens_a_line_and_opening_marks_never_end_one) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
    const char* why;
  };
  const Case cases[] = {
      {"一二三四五六七八", {"一二三四五", "六七八"}, "plain text breaks at the edge"},
      {"一二三四五，六七", {"一二三四五，", "六七"}, "a comma at the edge hangs"},
      {"一二三四五。”六", {"一二三四", "五。”六"}, "two closing marks take the character before them over"},
      {"一二三四五……六", {"一二三四", "五……六"}, "an ellipsis is not split from its word"},
      {"一二三四“五六”", {"一二三四", "“五六”"}, "an opening quote at the edge goes over with its word"},
      {"一二三四（五六", {"一二三四", "（五六"}, "an opening bracket never ends a line"},
      {"一二三四五！？", {"一二三四", "五！？"}, "！？ after the edge"},
      {"，，，，，，，", {"，，，，，", "，，"}, "a line of marks only has nowhere to part"},
      {"一二三四五｡六", {"一二三四五｡", "六"}, "half-width forms hang too"},
      {"abc de, fgh", {"abc de,", "fgh"}, "Latin breaks at spaces, and its comma hangs too"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines(layoutText(c.text, 50, 12, [](char32_t cp) { return isFullWidth(cp) || cp >= 0x2000 ? 10.0 : 8.0; })),
              c.lines)
        << c.why << ": " << c.text;
  }
  EXPECT_TRUE(isLineStartForbidden(U'”'));
  EXPECT_TRUE(isLineStartForbidden(U'?'));
  EXPECT_FALSE(isLineStartForbidden(U'“'));
  EXPECT_TRUE(isLineEndForbidden(U'《'));
  EXPECT_FALSE(isLineEndForbidden(U'》'));
}

TEST(TextLayoutTest, the_pen_rule_places_a_character_while_it_starts_inside_the_width) {
  const std::vector<char32_t> text = {U'一', U'二', U'三', U'四', U'。', U'五'};
  const std::vector<double> advances(text.size(), 24);
  // 0, 24, 48 start within 50; 72 does not.
  EXPECT_EQ(wrapPoints(text, advances, 50, WrapRule::pen), (std::vector<std::size_t>{3}));
  EXPECT_EQ(wrapPoints(text, advances, 50, WrapRule::fit), (std::vector<std::size_t>{2, 5})) << "三四。 with 。 hanging";
  // 。 would open the second line of 三四 under the pen rule at 60: it hangs instead.
  EXPECT_EQ(wrapPoints(text, advances, 60, WrapRule::pen), (std::vector<std::size_t>{3}));
  EXPECT_EQ(wrapPoints(text, advances, 80, WrapRule::pen), (std::vector<std::size_t>{5}));
  EXPECT_TRUE(wrapPoints(text, advances, 0, WrapRule::pen).empty());
}

TEST(TextLayoutTest, utf8_is_split_by_lead_byte_and_bad_bytes_survive) {
  EXPECT_EQ(splitUtf8("a图❤"), (std::vector<std::string>{"a", "图", "❤"}));
  EXPECT_EQ(splitUtf8("\xE5\x9B"), (std::vector<std::string>{"\xE5\x9B"}));  // cut short: kept as far as it goes
  EXPECT_EQ(decodeUtf8("\xFFx"), (std::vector<char32_t>{0xFFFD, U'x'}));
  EXPECT_EQ(encodeUtf8(U'图'), "图");
  EXPECT_TRUE(isFullWidth(U'图'));
  EXPECT_FALSE(isFullWidth(U'❤'));
}

}  // namespace
}  // namespace velmora::engine
