// Where the desktop's fonts are: a CJK face for everything the player reads and a symbol face
// for what the CJK face lacks. A setting, because font packages live in different places.
#pragma once

#include <string>

namespace velmora::engine::sdl {

/// Font files. `regular`/`bold` may be collections; `index` picks the face in them.
struct FontPaths {
  std::string regular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  std::string bold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
  int index = 2;  // Simplified Chinese in the Noto CJK collections
  std::string fallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string fallbackBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

  /// The defaults overridden by VELMORA_FONT, VELMORA_FONT_BOLD, VELMORA_FONT_INDEX,
  /// VELMORA_FONT_FALLBACK and VELMORA_FONT_FALLBACK_BOLD when they are set.
  static FontPaths fromEnvironment();
};

}  // namespace velmora::engine::sdl
