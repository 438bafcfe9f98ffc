/*
 * Turns text into JSON and back, and settles how loosely typed values are read as truth, number or
 * text. Floats and texts that spell a number both go through wholeIfPossible, so whole results
 * come out as integers. Input that cannot be converted gives an empty optional instead of an
 * exception. The one piece of shared state is the null that field hands out.
 */
#include "game/module/json.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmora::game {

namespace json {

std::optional<Json> decode(std::string_view text) {
  // The last argument turns exceptions off: bad text yields a discarded value, which has to be
  // filtered out before a caller sees it.
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string encode(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace json

bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  return true;
}

namespace {

Json wholeIfPossible(double number) {
  // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing: 1800.0 becomes
  // 1800, 2.5 stays a float. Infinity and NaN must not reach the cast, which is undefined for
  // them.
  if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
    return static_cast<std::int64_t>(number);
  }
  return number;
}

std::optional<Json> parseNumber(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) return std::nullopt;
  std::string trimmed = text.substr(begin, end - begin);
  std::size_t digits = 0;
  bool negative = false;
  if (trimmed[0] == '-' || trimmed[0] == '+') {
    negative = trimmed[0] == '-';
    digits = 1;
  }
  // Needs at least one character after the prefix: "0x" alone drops to the decimal path and is
  // refused at its x. "-0x10" is read as 16 and then negated to -16.
  if (trimmed.size() > digits + 2 && trimmed[digits] == '0' &&
      (trimmed[digits + 1] == 'x' || trimmed[digits + 1] == 'X')) {
    char* stop = nullptr;
    unsigned long long hex = std::strtoull(trimmed.c_str() + digits + 2, &stop, 16);
    if (*stop != '\0') return std::nullopt;
    double number = static_cast<double>(hex);
    return wholeIfPossible(negative ? -number : number);
  }
  // strtod would also accept "inf", "nan" and hexadecimal floats; the game's texts never mean those.
  for (char c : trimmed) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' && c != '-' &&
        c != '+') {
      return std::nullopt;
    }
  }
  char* stop = nullptr;
  double number = std::strtod(trimmed.c_str(), &stop);
  // The filter above lets "1-2" through, but strtod stops at the minus, so the whole text is
  // refused; "1e3" gives 1000.
  if (stop == trimmed.c_str() || *stop != '\0') return std::nullopt;
  return wholeIfPossible(number);
}

}  // namespace

std::optional<Json> toNumber(const Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return value;
  if (value.is_number_float()) return wholeIfPossible(value.get<double>());
  if (value.is_string()) return parseNumber(value.get<std::string>());
  return std::nullopt;
}

std::string toText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 1e15) {
      return std::to_string(static_cast<std::int64_t>(number));
    }
    char buffer[32];
    // Fourteen digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buffer, sizeof buffer, "%.14g", number);
    return buffer;
  }
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_null()) return "nil";
  return json::encode(value);
}

const Json& field(const Json& object, std::string_view key) {
  // Static, so a reference to it stays valid; the reference to a found member lives only as long
  // as the object passed in.
  static const Json null;
  if (!object.is_object()) return null;
  auto it = object.find(key);
  return it == object.end() ? null : *it;
}

}  // namespace velmora::game
