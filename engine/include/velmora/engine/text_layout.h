#pragma once
/// \file
/// Line breaking shared by the backends: splits UTF-8 text into lines at line feeds and, with a
/// wrap width, before the character (CJK) or the word (Latin) that would overflow it. The
/// backend supplies the advance of each character; the headless metric lives here too.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine {

/// Decodes UTF-8 into code points; invalid bytes decode as U+FFFD, one per byte.
std::vector<char32_t> decodeUtf8(std::string_view text);
std::string encodeUtf8(char32_t codePoint);
/// Splits into whole UTF-8 characters (the game's typewriter uses the lead-byte rule).
std::vector<std::string> splitUtf8(std::string_view text);

struct TextLine {
  std::string text{};
  double width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines{};
  double width = 0;   ///< widest line, or the wrap width when wrapping
  double height = 0;  ///< lines × line height
};

/// `advance` gives the width of one code point at the font size in use.
TextLayout layoutText(std::string_view text, double wrapWidth, double lineHeight,
                      const std::function<double(char32_t)>& advance);

/// The deterministic headless metric: a full-width (CJK, kana, hangul, full-width forms)
/// character advances fontSize, every other character 0.55 × fontSize; lines are 1.2 × fontSize.
double headlessAdvance(char32_t codePoint, double fontSize);
bool isFullWidth(char32_t codePoint);
TextLayout headlessLayout(std::string_view text, double fontSize, double wrapWidth);

}  // namespace velmora::engine
