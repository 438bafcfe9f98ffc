// Small pure modules: JSON, digests, image sizes, the random source and calendar dates.
#include <gtest/gtest.h>

#include <set>

#include "velmora/engine/digest.h"
#include "velmora/engine/image_info.h"
#include "velmora/engine/json.h"
#include "velmora/engine/random.h"
#include "velmora/engine/wall_clock.h"

namespace velmora::engine {
namespace {

TEST(JsonTest, bad_text_is_a_result_and_whole_numbers_stay_whole) {
  EXPECT_FALSE(decodeJson("{\"a\":"));
  EXPECT_FALSE(decodeJson(""));
  EXPECT_EQ((*decodeJson("[1,2]"))[1], 2);
  Json doc = {{"time", 1800.0}, {"rate", 0.5}, {"list", {3.0, 4.25}}};
  // Doubles with no fraction print as integers (1800.0 as 1800), while 0.5 and 4.25 keep theirs.
  // `Json` writes its keys sorted; `OrderedJson` below keeps insertion order, so "z" stays before
  // "a".
  EXPECT_EQ(encodeJson(doc), R"({"list":[3,4.25],"rate":0.5,"time":1800})");
  OrderedJson ordered;
  ordered["z"] = 1;
  ordered["a"] = 2;
  EXPECT_EQ(encodeJson(ordered), R"({"z":1,"a":2})");
  EXPECT_EQ(encodeJson(Json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");  // bad UTF-8 is replaced, not thrown
}

TEST(DigestTest, known_vectors) {
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The browser build's digests must agree with OpenSSL's at every padding boundary (55, 56, 63, 64
// bytes and beyond) and on bytes above 0x7f.
TEST(DigestTest, own_implementation_matches_openssl) {
  std::string data;
  // The byte is appended after hashing, so pass n hashes exactly n bytes, from the empty string to
  // 300.
  for (int n = 0; n <= 300; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(portableSha1Hex(data), sha1Hex(data));
    EXPECT_EQ(portableSha256Hex(data), sha256Hex(data));
    // The pattern passes 0x7f from n = 4 on (4 * 37 + 11 = 159), which would expose a
    // sign-extended `char`.
    data.push_back(static_cast<char>(n * 37 + 11));
  }
  const std::string mixed = "回复饮料-" + std::string(1000, 'x');
  EXPECT_EQ(portableSha256Hex(mixed), sha256Hex(mixed));
}

TEST(ImageInfoTest, png_and_jpeg_headers_give_the_size_and_anything_else_nothing) {
  // The length is given because the header holds zero bytes, where a plain C string would end.
  // Width and height are the last two big-endian words: 0x0280 is 640 and 0x0470 is 1136.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x80\0\0\x04\x70", 24);
  EXPECT_EQ(parseImageSize(png)->width, 640);
  EXPECT_EQ(parseImageSize(png)->height, 1136);
  // SOI, an APP0 segment of 4 bytes, then SOF0 with height 100 and width 200.
  const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x64\x00\xC8\x03", 18);
  // SOF0 stores the height first: 0x0064 is 100, then 0x00C8 is 200.
  EXPECT_EQ(parseImageSize(jpeg)->width, 200);
  EXPECT_EQ(parseImageSize(jpeg)->height, 100);
  EXPECT_FALSE(parseImageSize("GIF89a"));
  // Twenty bytes stop right after the width, so the height is missing.
  EXPECT_FALSE(parseImageSize(png.substr(0, 20)));
  EXPECT_FALSE(parseImageSize(std::string("\xFF\xD8\xFF\xE0\x00\x40", 6)));  // a segment running past the end
  EXPECT_FALSE(readImageSize("/nonexistent/picture.png"));
}

TEST(RandomTest, same_seed_same_sequence_and_ranges_are_inclusive) {
  // `a` and `b` stay equal only while they make the same calls in the same order; the bare
  // `b.next()` below keeps `b` in step.
  Random a(42), b(42), c(43);
  std::set<std::int64_t> seen;
  bool differs = false;
  for (int i = 0; i < 2000; ++i) {
    const auto v = a.next(1, 6);
    EXPECT_EQ(v, b.next(1, 6));
    differs = differs || v != c.next(1, 6);
    seen.insert(v);
    const double u = a.next();
    b.next();
    EXPECT_GE(u, 0);
    EXPECT_LT(u, 1);
  }
  EXPECT_TRUE(differs);
  // Both ends of the range must turn up, and nothing outside it.
  EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(a.next(7, 7), 7);
}

TEST(WallClockTest, utc_dates_and_local_offsets) {
  const LocalDate d = WallClock::utcDate(1767225600);  // 2026-01-01 00:00:00 UTC, a Thursday
  EXPECT_EQ(d.yyyymmdd(), 20260101);
  // Weekdays count from Sunday as 1, so Thursday is 5; the day of the year also starts at 1.
  EXPECT_EQ(d.wday, 5);
  EXPECT_EQ(d.yday, 1);
  const LocalDate leap = WallClock::utcDate(951782400 + 86399);  // 2000-02-29 23:59:59
  EXPECT_EQ(leap.yyyymmdd(), 20000229);
  EXPECT_EQ(leap.hour * 3600 + leap.min * 60 + leap.sec, 86399);
  // Times before the epoch round down to the earlier day; rounding toward zero would give
  // 19700101.
  EXPECT_EQ(WallClock::utcDate(-1).yyyymmdd(), 19691231);
  // The first function gives milliseconds, the second the UTC offset in seconds. One millisecond
  // before midnight UTC rounds down to second 1767225599, which is 07:59:59 on 1 January at +8
  // hours, though the UTC date is still 31 December.
  WallClock beijing([] { return std::int64_t{1767225600} * 1000 - 1; }, [](std::int64_t) { return 8 * 3600; });
  EXPECT_EQ(beijing.time(), 1767225599);
  EXPECT_EQ(beijing.date().yyyymmdd(), 20260101);
  EXPECT_EQ(beijing.date().hour, 7);
}

}  // namespace
}  // namespace velmora::engine
