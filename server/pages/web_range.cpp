#include "server/pages/web_range.h"

#include <charconv>
#include <string>

namespace velmora::server {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Digits only, nothing else; an empty or overflowing number is no number.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string_view headerValue(const WebFile& file, std::string_view name) {
  for (const auto& [n, v] : file.headers) {
    if (n == name) return v;
  }
  return {};
}

}  // namespace

std::optional<ByteRange> parseByteRange(std::string_view header, std::uint64_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  std::string_view range = trim(header.substr(kUnit.size()));
  if (range.find(',') != std::string_view::npos) return std::nullopt;
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view from = trim(range.substr(0, dash)), to = trim(range.substr(dash + 1));
  if (from.empty()) {
    // The last N bytes.
    auto suffix = number(to);
    if (!suffix) return std::nullopt;
    if (*suffix == 0 || size == 0) {
      unsatisfiable = true;
      return std::nullopt;
    }
    return ByteRange{size - std::min(*suffix, size), size - 1};
  }
  auto first = number(from);
  if (!first) return std::nullopt;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    auto end = number(to);
    if (!end || *end < *first) return std::nullopt;
    last = std::min(*end, last);
  }
  if (*first >= size) {
    unsatisfiable = true;
    return std::nullopt;
  }
  return ByteRange{*first, last};
}

void applyRange(WebFile& file, std::string_view range, std::string_view ifRange) {
  if (file.status != 200) return;
  file.headers.emplace_back("Accept-Ranges", "bytes");
  if (range.empty()) return;
  // A resume of another version of the file gets the whole new one.
  if (!ifRange.empty() && trim(ifRange) != headerValue(file, "ETag")) return;
  const std::uint64_t size = file.body.size();
  bool unsatisfiable = false;
  auto asked = parseByteRange(range, size, unsatisfiable);
  if (unsatisfiable) {
    file.status = 416;
    file.body.clear();
    file.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  if (!asked) return;
  file.status = 206;
  file.headers.emplace_back("Content-Range", "bytes " + std::to_string(asked->first) + "-" + std::to_string(asked->last) +
                                                 "/" + std::to_string(size));
  file.body.erase(asked->last + 1);
  file.body.erase(0, asked->first);
}

}  // namespace velmora::server
