#include "server/http/form.h"

#include <charconv>

namespace velmora::server {

std::optional<std::int64_t> parseInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::int64_t out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first character it can't use, so ptr must reach the end: "12x" is
  // refused, as are "+5" and values beyond 64 bits.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return out;
}

bool isUtf8Text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

std::optional<std::string_view> Form::optional(std::string_view name, std::size_t maxBytes) const {
  for (const auto &f : fields_) {
    if (f.name != name) continue;
    if (f.value.size() > maxBytes) {
      throw RequestError(400, "field too long: " + std::string(name) + " (max " + std::to_string(maxBytes) +
                                  " bytes)");
    }
    // Both stores must see the same text: PostgreSQL refuses bad UTF-8 and cuts at a NUL, SQLite
    // keeps either, so both are refused here.
    if (!isUtf8Text(f.value)) throw RequestError(400, "invalid field: " + std::string(name) + " (not UTF-8 text)");
    return std::string_view(f.value);
  }
  return std::nullopt;
}

std::string_view Form::required(std::string_view name, std::size_t maxBytes) const {
  auto v = optional(name, maxBytes);
  if (!v) throw RequestError(400, "missing field: " + std::string(name));
  return *v;
}

std::optional<std::int64_t> Form::optionalInteger(std::string_view name, std::int64_t min, std::int64_t max) const {
  // The longest 64-bit number takes 20 characters, so 32 leaves room for blanks.
  auto v = optional(name, 32);
  if (!v) return std::nullopt;
  auto n = parseInteger(*v);
  if (!n || *n < min || *n > max) throw RequestError(400, "invalid field: " + std::string(name));
  return n;
}

std::int64_t Form::requiredInteger(std::string_view name, std::int64_t min, std::int64_t max) const {
  auto n = optionalInteger(name, min, max);
  if (!n) throw RequestError(400, "missing field: " + std::string(name));
  return *n;
}

std::string_view Form::requiredToken(std::string_view name, std::size_t maxBytes) const {
  std::string_view v = required(name, maxBytes);
  // An empty value must fail here, because the loop alone would pass it.
  bool safe = !v.empty();
  for (char ch : v) {
    safe = safe && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                    ch == '_');
  }
  if (!safe) throw RequestError(400, "invalid field: " + std::string(name));
  return v;
}

}  // namespace velmora::server
