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
