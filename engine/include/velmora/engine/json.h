#pragma once
/// \file
/// JSON for the game: nlohmann/json re-exported, plus decoding that reports failure as a result
/// and encoding that never throws on bad UTF-8 (invalid bytes become U+FFFD).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::engine {

using Json = nlohmann::json;
/// Keeps keys in insertion order (documents read as they were written).
using OrderedJson = nlohmann::ordered_json;

/// The decoded value, or nullopt for text that is not JSON.
std::optional<Json> decodeJson(std::string_view text);
std::optional<OrderedJson> decodeOrderedJson(std::string_view text);
/// Compact text; whole-number doubles are written without a fraction ("1800", not "1800.0").
std::string encodeJson(const Json& value);
std::string encodeJson(const OrderedJson& value);

}  // namespace velmora::engine
