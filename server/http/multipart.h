// Parser for the multipart/form-data bodies the game posts. The game's request layer writes a preamble
// of two CR LF before the first boundary line and strips CR LF pairs from the last value, so we parse
// by the delimiter rules alone and take every value byte for byte. Kept free of other dependencies so
// that the fuzz target can build it on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

struct MultipartField {
  std::string name;
  std::string value;
};

struct MultipartResult {
  bool ok = false;
  std::string error;  // what was wrong, for the 400 answer; empty when ok
  std::vector<MultipartField> fields;
};

/// Most fields a body may carry; the game sends at most six.
inline constexpr std::size_t kMultipartMaxFields = 64;

/// The boundary parameter of a "multipart/form-data; boundary=..." content type, unquoted.
std::optional<std::string> multipartBoundary(std::string_view contentType);

/// Splits a body into its fields, in order. Refuses duplicate names, parts without a form-data name,
/// a missing closing delimiter and more than kMultipartMaxFields fields.
MultipartResult parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace velmora::server
