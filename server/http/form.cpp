/*
 * Turns raw form fields into checked values, each check building on a simpler one: a token or
 * integer is first looked up by name and size, then checked for shape or range. A failed check
 * throws RequestError with status 400. Returned views point into the Form's fields and must not
 * outlive it.
 */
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

std::optional<std::string_view> Form::optional(std::string_view name, std::size_t maxBytes) const {
  for (const auto &f : fields_) {
    // The first field of that name wins; later duplicates are ignored.
    if (f.name != name) continue;
    if (f.value.size() > maxBytes) {
      throw RequestError(400, "field too long: " + std::string(name) + " (max " + std::to_string(maxBytes) +
                                  " bytes)");
    }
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
