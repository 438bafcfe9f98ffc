/*
 * Checks how a multipart/form-data body and its headers are built from added fields. A test adds
 * fields, calls getBody() to build the text, and then reads getHeaders(), whose Content-Length is
 * the size of that body; asking in the other order stops the program. Tests that compare whole
 * bodies either read the generated boundary from the form or set a fixed one first, since two
 * objects do not share one.
 */
#include "game/module/multipart_form_data.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

std::string header(const MultipartFormData& form, const std::string& name) {
  for (const auto& [key, value] : form.getHeaders()) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(MultipartFormData, two_fields_are_laid_out_byte_for_byte) {
  MultipartFormData form;
  form.addField("app_ver", 1);
  form.addField("platform", "Android");
  std::string body = form.getBody();
  const std::string& b = form.boundary();
  std::string expected = "\r\n\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"app_ver\"\r\n\r\n1\r\n--" + b +
                         "\r\nContent-Disposition: form-data; name=\"platform\"\r\n\r\nAndroid\r\n--" + b + "--\r\n";
  EXPECT_EQ(body, expected);
  EXPECT_EQ(header(form, "Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(header(form, "Content-Type"), "multipart/form-data; boundary=" + b);
  EXPECT_EQ(header(form, "MIME-Version"), "1.0");
}

TEST(MultipartFormData, boundary_is_a_sha1_after_the_prefix_and_new_per_object) {
  MultipartFormData one;
  MultipartFormData two;
  // Five characters of prefix plus the 40 hex digits that write out a 20-byte SHA-1.
  ASSERT_EQ(one.boundary().size(), 5u + 40u);
  EXPECT_EQ(one.boundary().substr(0, 5), "MPFD-");
  EXPECT_EQ(one.boundary().find_first_not_of("0123456789abcdef", 5), std::string::npos);
  EXPECT_NE(one.boundary(), two.boundary());
}

TEST(MultipartFormData, no_fields_gives_preamble_empty_line_and_closing) {
  MultipartFormData form;
  form.setBoundry("B");
  // The preamble is two CR LF pairs; the third one here belongs to the closing boundary, which
  // with fields present ends the last value instead.
  EXPECT_EQ(form.getBody(), "\r\n\r\n\r\n--B--\r\n");
}

TEST(MultipartFormData, crlf_is_removed_from_the_last_value_only) {
  MultipartFormData form;
  form.setBoundry("B");
  form.addField("first", "a\r\nb");
  form.addField("last", "c\r\nd");
  EXPECT_EQ(form.getBody(),
            "\r\n\r\n--B\r\nContent-Disposition: form-data; name=\"first\"\r\n\r\na\r\nb\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"last\"\r\n\r\ncd\r\n--B--\r\n");
}

TEST(MultipartFormData, numbers_are_written_as_the_game_prints_them) {
  MultipartFormData form;
  form.setBoundry("B");
  form.addField("whole", 1800.0);
  // In double arithmetic this sum is 0.30000000000000004, so the expected 0.3 shows that numbers
  // are written with fewer digits than a double holds.
  form.addField("fraction", 0.1 + 0.2);
  std::string body = form.getBody();
  EXPECT_NE(body.find("\r\n\r\n1800\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\r\n\r\n0.3\r\n"), std::string::npos) << body;
}

TEST(MultipartFormData, headers_before_getBody_are_a_programming_error) {
  MultipartFormData form;
  EXPECT_DEATH(form.getHeaders(), "assertion failed");
}

// LF CR counts as one break just as CR LF does, while two equal characters such as LF LF are two
// breaks.
TEST(MultipartFormData, line_breaks_normalise_to_crlf) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb", "a\r\nb"},   {"a\r\nb", "a\r\nb"}, {"a\n\rb", "a\r\nb"},     {"\n\n", "\r\n\r\n"},
      {"a\rb", "a\r\nb"},   {"\n\n\n", "\r\n\r\n\r\n"}, {"x\r\n\r\ny", "x\r\n\r\ny"}, {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(MultipartFormData::normalizeLineBreaks(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace velmora::game
