/*
 * Cuts paths into names and prefixes, draws random strings from a character class and prints JSON
 * as table text. For a random string the class is expanded once into the list of bytes it matches;
 * that list is cached, and positions in it are then drawn at random.
 */
#include "game/module/stringutil.h"

#include "game/module/random.h"

#include <cctype>
#include <map>
#include <vector>

namespace velmora::game {

// "a/b/pic.png.dds" gives "pic.png", since just one ".dds" is cut and other extensions stay. A
// path ending in "/" gives an empty name.
std::string basename(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view rest = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view dds = ".dds";
  if (rest.size() >= dds.size() && rest.substr(rest.size() - dds.size()) == dds) {
    rest.remove_suffix(dds.size());
  }
  return std::string(rest);
}

std::optional<std::string> getPath(std::string_view path, std::string_view separator) {
  // An empty separator would be found at the very end and return the whole path, so it counts as
  // not found.
  if (separator.empty()) return std::nullopt;
  std::size_t at = path.rfind(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(path.substr(0, at + separator.size()));
}

namespace {

bool matchesEscape(unsigned char c, char letter) {
  bool result = false;
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'l': result = c >= 'a' && c <= 'z'; break;
    case 'u': result = c >= 'A' && c <= 'Z'; break;
    case 'd': result = c >= '0' && c <= '9'; break;
    case 'a': result = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); break;
    case 'w': result = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); break;
    case 'x': result = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); break;
    case 's': result = c == ' ' || (c >= '\t' && c <= '\r'); break;
    case 'p': result = c > 32 && c < 127 && !std::isalnum(c); break;
    case 'c': result = c < 32 || c == 127; break;
    // Returns directly, past the inversion below, so an upper-case letter with no class of its
    // own, as in "%Q", matches itself and not its complement.
    default: return c == static_cast<unsigned char>(letter);
  }
  return std::isupper(static_cast<unsigned char>(letter)) ? !result : result;
}

// Checks the parts from left to right, and one match is enough. "a-c%d_" is read as the range a to
// c, then digits, then the underscore. The escape is tested before the range, so "%-" is a plain
// hyphen; a hyphen or "%" at the very end also stands for itself, as does a dot beside other
// characters.
bool matchesClass(unsigned char c, std::string_view cls) {
  if (cls == ".") return true;
  for (std::size_t i = 0; i < cls.size(); ++i) {
    if (cls[i] == '%' && i + 1 < cls.size()) {
      if (matchesEscape(c, cls[i + 1])) return true;
      ++i;
    } else if (i + 2 < cls.size() && cls[i + 1] == '-') {
      if (c >= static_cast<unsigned char>(cls[i]) && c <= static_cast<unsigned char>(cls[i + 2])) return true;
      i += 2;
    } else if (c == static_cast<unsigned char>(cls[i])) {
      return true;
    }
  }
  return false;
}

// Going through the byte values lists each match once, so "aab" gives a and b equal chances. A map
// does not move its elements on insertion, so the returned reference stays valid as more classes
// are cached.
const std::vector<char>& charactersOf(std::string_view cls) {
  static std::map<std::string, std::vector<char>, std::less<>> built;
  auto it = built.find(cls);
  if (it != built.end()) return it->second;
  std::vector<char> members;
  for (int c = 0; c < 256; ++c) {
    if (matchesClass(static_cast<unsigned char>(c), cls)) members.push_back(static_cast<char>(c));
  }
  return built.emplace(std::string(cls), std::move(members)).first->second;
}

}  // namespace

std::string stringRandom(std::size_t n, std::string_view characterClass) {
  const std::vector<char>& members = charactersOf(characterClass);
  std::string out;
  // Without members there is nothing to draw, and the upper bound below would become -1.
  if (members.empty()) return out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(members[static_cast<std::size_t>(random::between(0, static_cast<std::int64_t>(members.size()) - 1))]);
  }
  return out;
}

// Nested values are expanded by recursion, and array positions count from 1: {"a":[5,6]} becomes
// "{a={1=5,2=6}}". Keys and texts are not escaped, so the result is for reading, not for parsing
// back.
std::string my_tostring(const Json& value) {
  if (!value.is_object() && !value.is_array()) return toText(value);
  std::string out = "{";
  bool first = true;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ",";
      first = false;
      out += it.key() + "=" + my_tostring(it.value());
    }
  } else {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!first) out += ",";
      first = false;
      out += std::to_string(i + 1) + "=" + my_tostring(value[i]);
    }
  }
  return out + "}";
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal, and
  // an empty prefix matches any text.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace velmora::game
