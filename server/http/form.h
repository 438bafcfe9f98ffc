// The fields of one request with the checks every endpoint applies: required fields, size limits and
// the shape of ids and numbers. A failed check throws RequestError, which the HTTP layer turns into
// a 400 answer with the reason.
#pragma once

#include "server/http/multipart.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

inline constexpr std::size_t kDefaultFieldLimit = 256;

class RequestError : public std::runtime_error {
 public:
  RequestError(int status, const std::string &reason) : std::runtime_error(reason), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class Form {
 public:
  explicit Form(std::vector<MultipartField> fields) : fields_(std::move(fields)) {}

  /// The value when present; too long throws "field too long: NAME (max N bytes)", text that is not
  /// UTF-8 or holds a NUL byte throws "invalid field: NAME (not UTF-8 text)".
  std::optional<std::string_view> optional(std::string_view name, std::size_t maxBytes = kDefaultFieldLimit) const;
  /// The value; missing throws "missing field: NAME".
  std::string_view required(std::string_view name, std::size_t maxBytes = kDefaultFieldLimit) const;
  /// A decimal integer in [min, max]; anything else throws "invalid field: NAME".
  std::int64_t requiredInteger(std::string_view name, std::int64_t min, std::int64_t max) const;
  std::optional<std::int64_t> optionalInteger(std::string_view name, std::int64_t min, std::int64_t max) const;
  /// Letters, digits, '-' and '_' only (deal tokens and transaction ids end up in file names).
  std::string_view requiredToken(std::string_view name, std::size_t maxBytes) const;

 private:
  std::vector<MultipartField> fields_;
};

/// True for UTF-8 without NUL bytes, overlong forms or surrogates: the text every field must be.
bool isUtf8Text(std::string_view text);

/// Parses a decimal integer (optional leading '-', optional surrounding blanks); nullopt otherwise.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace velmora::server
