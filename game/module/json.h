// The game's JSON reader and writer (the global `json` of the start-up order) and the two value
// rules every module shares: what counts as true in a server answer, and text-to-number conversion
// as the player record and the session profile apply it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velmora::game {

/// Records keep their insertion order so documents read in the order the game fills them.
using Json = nlohmann::ordered_json;

namespace json {

/// The decoded value, or nothing when the text is not JSON.
std::optional<Json> decode(std::string_view text);

/// Compact encoding; invalid UTF-8 in texts is replaced rather than thrown.
std::string encode(const Json& value);

}  // namespace json

/// Any value but false and null counts as true (so 0 and "0" are true).
bool truthy(const Json& value);

/// Numbers stay numbers, texts that spell a number (decimal or 0x hexadecimal, surrounded by
/// optional spaces) become numbers, anything else gives nothing. Whole values come back as integers
/// so that documents read `1800`, not `1800.0`.
std::optional<Json> toNumber(const Json& value);

/// A value as the game prints it: texts as they are, whole numbers without a decimal point, other
/// numbers with up to 14 significant digits, booleans as true/false, null as "nil", tables as JSON.
std::string toText(const Json& value);

/// The member `key` of an object, or null when the value is not an object or lacks the key.
const Json& field(const Json& object, std::string_view key);

}  // namespace velmora::game
