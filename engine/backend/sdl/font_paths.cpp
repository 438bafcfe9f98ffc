/*
 * Builds the font settings from the built-in defaults, each replaced by its environment variable
 * when that is set and not empty.
 */
#include "font_paths.h"

#include <cstdlib>

namespace velmora::engine::sdl {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

FontPaths FontPaths::fromEnvironment() {
  FontPaths p;
  p.regular = envOr("VELMORA_FONT", p.regular);
  p.bold = envOr("VELMORA_FONT_BOLD", p.bold);
  // Text that is not a number makes atoi return 0, the first face.
  p.index = std::atoi(envOr("VELMORA_FONT_INDEX", std::to_string(p.index)).c_str());
  p.fallback = envOr("VELMORA_FONT_FALLBACK", p.fallback);
  p.fallbackBold = envOr("VELMORA_FONT_FALLBACK_BOLD", p.fallbackBold);
  return p;
}

}  // namespace velmora::engine::sdl
