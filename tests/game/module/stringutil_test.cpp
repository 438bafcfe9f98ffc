/*
 * Checks the small text, number and JSON helpers, whose rules differ from what C++ would suggest:
 * zero and empty text count as true, text converts to a number if the whole of it is numeric apart
 * from blanks around it, and line feeds are encoded as CR LF. The tests need no fixture and call
 * the functions with plain values.
 */
#include "game/module/json.h"
#include "game/module/library.h"
#include "game/module/stringutil.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora::game {
namespace {

TEST(Stringutil, basename_drops_the_folders_and_a_trailing_dds) {
  EXPECT_EQ(basename("http://h/side/velmora/assets/review_popup.jpg"), "review_popup.jpg");
  // Just a final .dds goes; the .png before it stays, as .jpg does above.
  EXPECT_EQ(basename("a/b/c.png.dds"), "c.png");
  EXPECT_EQ(basename("plain"), "plain");
  EXPECT_EQ(basename("dir/"), "");
}

TEST(Stringutil, getPath_is_the_longest_prefix_ending_in_the_separator) {
  EXPECT_EQ(getPath("a/b/c.png"), "a/b/");
  EXPECT_EQ(getPath("a.b.c", "."), "a.b.");
  EXPECT_FALSE(getPath("abc").has_value());
}

TEST(Stringutil, random_draws_only_from_the_class) {
  std::string key = stringRandom(200, "%l%d");
  ASSERT_EQ(key.size(), 200u);
  for (char c : key) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
  EXPECT_EQ(stringRandom(3, "").size(), 0u);
  std::set<unsigned char> all;
  for (char c : stringRandom(20000)) all.insert(static_cast<unsigned char>(c));
  // With 20000 draws over 256 values a given byte is left out with a chance of about e to the
  // power -78, so 250 leaves ample room.
  EXPECT_GT(all.size(), 250u) << "the default class covers every byte";
}

TEST(Stringutil, startsWith_and_my_tostring) {
  EXPECT_TRUE(startsWith("http://x", "http://"));
  EXPECT_FALSE(startsWith("htt", "http://"));
  EXPECT_EQ(my_tostring(Json{{"a", 1}, {"b", "x"}}), "{a=1,b=x}");
  EXPECT_EQ(my_tostring(Json(2.5)), "2.5");
}

TEST(JsonRules, truthiness_counts_everything_but_false_and_null) {
  EXPECT_TRUE(truthy(Json(0)));
  EXPECT_TRUE(truthy(Json("0")));
  EXPECT_TRUE(truthy(Json("")));
  EXPECT_FALSE(truthy(Json(false)));
  EXPECT_FALSE(truthy(Json()));
}

TEST(JsonRules, text_to_number_conversion) {
  struct Case {
    Json in;
    Json out;  // null: not a number
  } cases[] = {
      {Json("5"), Json(5)},       {Json(" 12 "), Json(12)}, {Json("0x10"), Json(16)}, {Json("2.5"), Json(2.5)},
      {Json("1e3"), Json(1000)},  {Json("abc"), Json()},    {Json(""), Json()},       {Json("5x"), Json()},
      {Json(3.0), Json(3)},       {Json(true), Json()},     {Json::object(), Json()}, {Json("inf"), Json()},
      {Json("20261231"), Json(20261231)},
  };
  for (const Case& c : cases) {
    std::optional<Json> got = toNumber(c.in);
    if (c.out.is_null()) {
      EXPECT_FALSE(got.has_value()) << c.in.dump();
    } else {
      ASSERT_TRUE(got.has_value()) << c.in.dump();
      // Compares the written form rather than the value, so "1e3" must be written just as the
      // integer 1000 is.
      EXPECT_EQ(json::encode(*got), json::encode(c.out)) << c.in.dump();
    }
  }
}

TEST(Library, url_encode_keeps_only_letters_digits_and_spaces) {
  // The line feed first becomes CR LF and then %0D%0A; the blank turns into a plus sign.
  EXPECT_EQ(url_encode(std::string("a b\nc")), "a+b%0D%0Ac");
  EXPECT_FALSE(url_encode(std::nullopt).has_value());
  EXPECT_EQ(url_encode(std::string("-._~")), "%2D%2E%5F%7E");
  EXPECT_EQ(url_encode(std::string("图")), "%E5%9B%BE");
}

// Minutes wrap at 60, so 3600 seconds are 60 minutes and print as 0:00. Fractions are cut, not
// rounded: 59.7 gives 0:59.
TEST(Library, changeSeconds_formats_minutes_modulo_an_hour) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{65, "1:05"}, {600, "10:00"}, {3600, "0:00"}, {9, "0:09"}, {59.7, "0:59"}};
  for (const Case& c : cases) EXPECT_EQ(changeSeconds(c.seconds), c.text) << c.seconds;
}

TEST(Library, deepcopy_shares_nothing) {
  Json source{{"a", Json{{"b", 1}}}};
  Json copy = deepcopy(source);
  copy["a"]["b"] = 2;
  EXPECT_EQ(source["a"]["b"], 1);
}

}  // namespace
}  // namespace velmora::game
