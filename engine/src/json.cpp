/*
 * Converts between text and JSON values for both the plain and the ordered type through shared
 * templates. Malformed text gives nullopt instead of an exception.
 */
#include "velmora/engine/json.h"

#include <cmath>

namespace velmora::engine {
namespace {

template <class J>
std::optional<J> decode(std::string_view text) {
  // The text "null" is valid and gives a null value, not nullopt.
  J value = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Whole-number doubles become integers so stored documents read 1800, not 1800.0.
template <class J>
void integralise(J& value) {
  if (value.is_number_float()) {
    const double d = value.template get<double>();
    // Below 9.0e15 a double holds whole numbers exactly, so the conversion loses nothing; 2.5
    // stays a double.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) value = static_cast<std::int64_t>(d);
  } else if (value.is_structured()) {
    for (auto& item : value) integralise(item);
  }
}

template <class J>
std::string encode(const J& value) {
  // Works on a copy, as integralise changes values in place.
  J copy = value;
  integralise(copy);
  // Writes one compact line and replaces invalid UTF-8 instead of throwing.
  return copy.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

std::optional<Json> decodeJson(std::string_view text) { return decode<Json>(text); }
std::optional<OrderedJson> decodeOrderedJson(std::string_view text) { return decode<OrderedJson>(text); }
std::string encodeJson(const Json& value) { return encode(value); }
std::string encodeJson(const OrderedJson& value) { return encode(value); }

}  // namespace velmora::engine
