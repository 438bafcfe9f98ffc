// String helpers the game installs globally: the cache name of downloaded files, prefix tests and
// random keys drawn from a character class.
#pragma once

#include "game/module/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora::game {

/// Everything after the last "/", without a trailing ".dds".
std::string basename(std::string_view path);

/// The longest prefix ending with the separator, or nothing when it does not occur.
std::optional<std::string> getPath(std::string_view path, std::string_view separator = "/");

/// n bytes drawn uniformly from the byte values 0-255 that match the class. The class uses the
/// game's pattern notation: "%l" lower-case letters, "%u" upper-case, "%d" digits, "%a" letters,
/// "%w" letters and digits, "%x" hexadecimal digits, "%s" spaces, "%p" punctuation, "%c" controls
/// (upper-case letters for the complement), "%" before any other byte for the byte itself, "a-z"
/// ranges, and "." alone for every byte. An empty class gives the empty text.
std::string stringRandom(std::size_t n, std::string_view characterClass = ".");

/// Tables as "{k=v,k=v}" in traversal order, anything else as its plain text.
std::string my_tostring(const Json& value);

bool startsWith(std::string_view text, std::string_view prefix);

}  // namespace velmora::game
