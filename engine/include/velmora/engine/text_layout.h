#pragma once
/// \file
/// Line breaking shared by the backends: splits UTF-8 text into lines at line feeds and, with a
/// wrap width, before the character (CJK) or the word (Latin) that would overflow it, following
/// the line-breaking rules of Chinese and Japanese text. The
/// backend supplies the advance of each character; the headless metric lives here too.

#include <cstdint>
#include <functional>
#include <span>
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

/// Line-breaking rules of Chinese and Japanese text: a line never starts with closing punctuation
/// (，。！？」… and their half-width forms, small kana) and never ends with opening punctuation
/// (（「“《 …). layoutText carries such a character over to the next line, together with the
/// character before it, or lets one closing mark hang past the wrap width.
bool isLineStartForbidden(char32_t codePoint);
bool isLineEndForbidden(char32_t codePoint);

/// How a character earns its place on a line: `fit` — the line with it stays within the width;
/// `pen` — it starts within the width (the game's typewriter: the last character may reach past).
enum class WrapRule { fit, pen };

/// Where the wrapped lines of one paragraph (no line feeds) begin, as indices into `text`, by the
/// rules above; `advances` holds each character's width. Empty when `width` is 0 or less.
std::vector<std::size_t> wrapPoints(std::span<const char32_t> text, std::span<const double> advances, double width,
                                    WrapRule rule);

/// `advance` gives the width of one code point at the font size in use.
TextLayout layoutText(std::string_view text, double wrapWidth, double lineHeight,
                      const std::function<double(char32_t)>& advance);

/// The deterministic headless metric: a full-width (CJK, kana, hangul, full-width forms)
/// character advances fontSize, every other character 0.55 × fontSize; lines are 1.2 × fontSize.
double headlessAdvance(char32_t codePoint, double fontSize);
bool isFullWidth(char32_t codePoint);
TextLayout headlessLayout(std::string_view text, double fontSize, double wrapWidth);

}  // namespace velmora::engine
