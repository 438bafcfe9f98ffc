/*
 * Checks the multipart parser from both sides: bodies built by gameBody must come back as the
 * fields the game meant, and handwritten ones cover standard variants and refusals. The value
 * cases run as one parameterised test, which sends a value in first or last place because gameBody
 * treats the last one differently. Refusals are compared by their exact error text. The last test
 * covers multipartBoundary, which supplies the boundary that parseMultipart needs.
 */
#include "server/http/multipart.h"
#include "tests/server/game_body.h"

#include <gtest/gtest.h>

namespace velmora::server {
namespace {

using test::Fields;
using test::gameBody;
using test::kBoundary;

// The one-letter boundary lets the whole body be written out, which pins gameBody's layout before
// the parser sees it. The CR LF before each boundary line belongs to the delimiter, so the values
// are "1" and "Android" without it.
TEST(MultipartGameBody, TwoFieldsParseFromTheGamesExactLayout) {
  const std::string b = "B";
  std::string body = gameBody({{"app_ver", "1"}, {"platform", "Android"}}, b);
  EXPECT_EQ(body,
            "\r\n\r\n--B\r\nContent-Disposition: form-data; name=\"app_ver\"\r\n\r\n1\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"platform\"\r\n\r\nAndroid\r\n--B--\r\n");
  MultipartResult r = parseMultipart(body, b);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[0].name, "app_ver");
  EXPECT_EQ(r.fields[0].value, "1");
  EXPECT_EQ(r.fields[1].name, "platform");
  EXPECT_EQ(r.fields[1].value, "Android");
}

// The preamble gives two CR LF and the closing piece begins with a third.
TEST(MultipartGameBody, NoFieldsIsAnEmptyForm) {
  std::string body = gameBody({}, kBoundary);
  EXPECT_EQ(body, "\r\n\r\n\r\n--" + kBoundary + "--\r\n");
  MultipartResult r = parseMultipart(body, kBoundary);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.fields.empty());
}

struct ValueCase {
  const char *label;
  std::string sent;
  bool last;  // sent as the body's last field
  std::string received;
};

class MultipartValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MultipartValues, ArriveAsTheGameWritesThem) {
  const ValueCase &c = GetParam();
  Fields fields = {{"uid", "42"}};
  if (c.last) {
    fields.emplace_back("value", c.sent);
  } else {
    // Put in front of uid, so that the value is not the last field and keeps its CR LF pairs.
    fields.insert(fields.begin(), {"value", c.sent});
  }
  MultipartResult r = parseMultipart(gameBody(fields, kBoundary), kBoundary);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.fields.size(), 2u);
  const auto &field = c.last ? r.fields[1] : r.fields[0];
  EXPECT_EQ(field.name, "value");
  EXPECT_EQ(field.value, c.received);
}

// In trailing_lf the piece ends in "a\n\r\n". The LF becomes CR LF, the CR after it is absorbed as
// its partner, and the final LF becomes the delimiter's CR LF, so "a\r\n" arrives. In the last
// field only whole CR LF pairs are deleted, so a lone LF still arrives as CR LF. Boundary text in
// the middle of a line must not end the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultipartValues,
    ::testing::Values(ValueCase{"plain", "hello", false, "hello"}, ValueCase{"plain_last", "hello", true, "hello"},
                      ValueCase{"empty_last", "", true, ""}, ValueCase{"empty", "", false, ""},
                      ValueCase{"crlf_kept_inside", "a\r\nb", false, "a\r\nb"},
                      ValueCase{"crlf_pairs_removed_last", "a\r\nb\r\nc", true, "abc"},
                      ValueCase{"lone_lf_becomes_crlf", "a\nb", false, "a\r\nb"},
                      ValueCase{"lone_lf_becomes_crlf_last", "a\nb", true, "a\r\nb"},
                      ValueCase{"trailing_lf", "a\n", false, "a\r\n"},
                      ValueCase{"dashes_and_boundary_text", "--x --" + kBoundary + "x", true, "--x --" + kBoundary + "x"},
                      ValueCase{"chinese", "这个应用很有趣！", true, "这个应用很有趣！"}),
    [](const auto &info) { return std::string(info.param.label); });

// Covers what the game does not send: no preamble, a lower-case header name, an unquoted name,
// extra headers and parameters, and no line break after the closing boundary.
TEST(MultipartParser, AcceptsAStandardBodyWithoutPreambleAndHeaderVariants) {
  std::string body =
      "--XY\r\ncontent-disposition: form-data; name=uid\r\nContent-Type: text/plain\r\n\r\n7\r\n"
      "--XY\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nfile\r\n--XY--";
  MultipartResult r = parseMultipart(body, "XY");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[0].value, "7");
  EXPECT_EQ(r.fields[1].name, "f");
  EXPECT_EQ(r.fields[1].value, "file");
}

TEST(MultipartParser, RefusesMalformedBodies) {
  const std::string part = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n";
  std::string tooMany = "\r\n";
  // Runs up to and including the limit, which makes one field too many. The names differ and the
  // body is closed, so neither the duplicate check nor a missing end can be the reason for
  // refusal.
  for (std::size_t i = 0; i <= kMultipartMaxFields; ++i) {
    tooMany += "--B\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) + "\"\r\n\r\nv\r\n";
  }
  tooMany += "--B--\r\n";
  struct Case {
    const char *label;
    std::string body;
    const char *error;
  };
  const Case cases[] = {
      {"garbage", "hello", "no boundary line"},
      {"other_boundary", "\r\n--C\r\n\r\n--C--", "no boundary line"},
      {"no_closing", part, "missing closing boundary"},
      {"duplicate", part + "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n2\r\n--B--", "duplicate field: a"},
      {"no_name", "--B\r\nContent-Disposition: form-data\r\n\r\n1\r\n--B--", "malformed content-disposition"},
      {"no_disposition", "--B\r\nContent-Type: text/plain\r\n\r\n1\r\n--B--", "part without a field name"},
      {"not_form_data", "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\n1\r\n--B--", "part is not form-data"},
      {"unterminated_quote", "--B\r\nContent-Disposition: form-data; name=\"a\r\n\r\n1\r\n--B--",
       "malformed content-disposition"},
      {"bad_boundary_line", "--Bxyz\r\n\r\n--B--", "malformed boundary line"},
      {"headers_never_end", "--B\r\nContent-Disposition: form-data; name=\"a\"", "unterminated part headers"},
      {"too_many_fields", tooMany, "too many fields"},
  };
  for (const Case &c : cases) {
    MultipartResult r = parseMultipart(c.body, "B");
    EXPECT_FALSE(r.ok) << c.label;
    EXPECT_EQ(r.error, c.error) << c.label;
  }
}

// The media type matches in any case, quotes are removed and other parameters may come first. An
// empty boundary counts as none.
TEST(MultipartParser, BoundaryComesFromTheContentType) {
  EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=MPFD-1a2b"), "MPFD-1a2b");
  EXPECT_EQ(multipartBoundary("Multipart/Form-Data;boundary=\"quoted b\""), "quoted b");
  EXPECT_EQ(multipartBoundary("multipart/form-data; charset=utf-8; boundary=x"), "x");
  EXPECT_FALSE(multipartBoundary("multipart/form-data"));
  EXPECT_FALSE(multipartBoundary("multipart/form-data; boundary="));
  EXPECT_FALSE(multipartBoundary("application/json; boundary=x"));
  EXPECT_FALSE(multipartBoundary(""));
}

}  // namespace
}  // namespace velmora::server
