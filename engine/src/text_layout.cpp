/*
 * Turns UTF-8 text into measured lines that fit a given width. layoutText decodes the bytes into
 * code points, splits them at newlines, measures each one through the caller's callback and asks
 * wrapPoints where to break; the pieces are then trimmed and encoded again. wrapPoints sees only
 * code points and their advances, so it does not care where the widths come from. headlessLayout
 * takes the same path with widths worked out from the font size alone. Nothing is kept between
 * calls.
 */
#include "velmora/engine/text_layout.h"

#include <algorithm>

namespace velmora::engine {

// A bad lead byte, a sequence cut short or a wrong continuation byte yields one U+FFFD and moves
// on by a single byte, so decoding picks up again at the next good lead. The bytes E4 BD 41 give
// U+FFFD, U+FFFD, 'A'.
std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xE4 >> 4 is 14, so three bytes. A
    // continuation byte in lead position matches none of the tests and gets 0, which counts as an
    // error below.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// Picks the shortest form that holds the value, six bits to each continuation byte: U+4F60 becomes
// E4 BD A0.
std::string encodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

// Goes by the lead byte alone and checks no continuation bytes, so the pieces joined together give
// back the input byte for byte. A stray continuation byte becomes a piece of its own.
std::vector<std::string> splitUtf8(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = (c >= 192 && c <= 223) ? 2 : (c >= 224 && c <= 239) ? 3 : (c >= 240 && c <= 247) ? 4 : 1;
    len = std::min(len, text.size() - i);  // a sequence cut short is taken as far as it goes
    out.emplace_back(text.substr(i, len));
    i += len;
  }
  return out;
}

// Serves both the headless widths and the choice of break points, so a changed range shifts both.
// Half-width forms such as U+FF61 lie outside it.
bool isFullWidth(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// At size 20 a full-width character takes 20 and any other 11.
double headlessAdvance(char32_t c, double fontSize) { return isFullWidth(c) ? fontSize : 0.55 * fontSize; }

namespace {

bool breaksAnywhere(char32_t c) { return isFullWidth(c); }

}  // namespace

bool isLineStartForbidden(char32_t c) {
  switch (c) {
    // Closing and middle punctuation of Chinese and Japanese text, full-width.
    case U'，': case U'。': case U'、': case U'．': case U'！': case U'？': case U'：': case U'；':
    case U'）': case U'」': case U'』': case U'】': case U'”': case U'’': case U'…': case U'—':
    case U'〉': case U'》': case U'〕': case U'〗': case U'〙': case U'〛': case U'］': case U'｝':
    case U'・': case U'～': case U'ー': case U'々': case U'‥':
    // Their half-width forms.
    case U'｡': case U'｣': case U'､': case U'･':
    case U',': case U'.': case U'!': case U'?': case U':': case U';': case U')': case U']': case U'}':
    // Small kana, which belong to the syllable before them.
    case U'ぁ': case U'ぃ': case U'ぅ': case U'ぇ': case U'ぉ': case U'っ': case U'ゃ': case U'ゅ':
    case U'ょ': case U'ゎ': case U'ァ': case U'ィ': case U'ゥ': case U'ェ': case U'ォ': case U'ッ':
    case U'ャ': case U'ュ': case U'ョ': case U'ヮ': case U'ヵ': case U'ヶ':
      return true;
    default:
      return false;
  }
}

bool isLineEndForbidden(char32_t c) {
  switch (c) {
    case U'（': case U'「': case U'『': case U'【': case U'“': case U'‘': case U'〈': case U'《':
    case U'〔': case U'〖': case U'〘': case U'〚': case U'［': case U'｛':
    case U'｢': case U'(': case U'[': case U'{':
      return true;
    default:
      return false;
  }
}

// Returns the indexes at which new lines begin, rising and never 0 or the text length; an empty
// result means a single line. A width of zero or less turns wrapping off.
std::vector<std::size_t> wrapPoints(std::span<const char32_t> text, std::span<const double> advances, double width,
                                    WrapRule rule) {
  std::vector<std::size_t> points;
  const std::size_t n = std::min(text.size(), advances.size());
  if (width <= 0) return points;
  std::size_t start = 0;
  double used = 0;
  bool hung = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double before = used;
    used += advances[i];
    // With `fit` a character may not cross the edge; otherwise the line breaks only once the text
    // before the character has crossed it. At width 25 and advances of 10, `fit` keeps two
    // characters on a line and the other rule three.
    const bool over = rule == WrapRule::fit ? used > width : before > width;
    // The first character of a line stays even when it is wider than the line; otherwise the break
    // would never move forward.
    if (!over || i == start) {
      hung = false;
      continue;
    }
    // One closing mark may hang past the edge rather than open the next line on its own; a
    // second one after it (。”) takes the character before them over instead.
    const bool nextCloses = i + 1 < n && isLineStartForbidden(text[i + 1]);
    if (isLineStartForbidden(text[i]) && !hung && !nextCloses) {
      hung = true;
      if (i + 1 < n) {
        points.push_back(i + 1);
        start = i + 1;
        used = 0;
      }
      continue;
    }
    hung = false;
    // Break before this character, or at the last space / CJK boundary inside the line.
    std::size_t cut = i;
    if (!breaksAnywhere(text[i]) && text[i] != U' ') {
      // In "ab cd" with room for four characters, 'd' is the one too many and the search stops
      // after the space, at index 3. A word that fills the whole line finds no such place and is
      // cut at `i`.
      for (std::size_t k = i; k > start; --k) {
        if (text[k - 1] == U' ' || breaksAnywhere(text[k - 1]) || breaksAnywhere(text[k])) {
          cut = k;
          break;
        }
      }
    }
    // No line starts with a closing mark nor ends with an opening one: the break moves back until
    // it lies between two characters that may part. A line made only of such marks has nowhere
    // to part and keeps the plain break.
    std::size_t allowed = cut;
    while (allowed > start && (isLineStartForbidden(text[allowed]) || isLineEndForbidden(text[allowed - 1]))) --allowed;
    if (allowed > start) cut = allowed;
    points.push_back(cut);
    // Spaces at the start of a wrapped line are swallowed by the break.
    start = cut;
    while (start <= i && text[start] == U' ') ++start;
    used = 0;
    // The characters from the break up to `i` now belong to the new line, so their widths are
    // counted again.
    for (std::size_t k = start; k <= i; ++k) used += advances[k];
  }
  return points;
}

// Each paragraph gives at least one line: empty text has the height of one line, and a newline at
// the end adds an empty line.
TextLayout layoutText(std::string_view text, double wrapWidth, double lineHeight,
                      const std::function<double(char32_t)>& advance) {
  TextLayout layout;
  std::vector<char32_t> cps = decodeUtf8(text);
  // Makes "\r\n" act as "\n", and keeps the callback from being asked for the width of a carriage
  // return.
  std::erase(cps, U'\r');
  std::size_t begin = 0;
  while (true) {
    std::size_t end = begin;
    while (end < cps.size() && cps[end] != U'\n') ++end;
    const std::span<const char32_t> paragraph(cps.data() + begin, end - begin);
    std::vector<double> widths;
    widths.reserve(paragraph.size());
    for (char32_t c : paragraph) widths.push_back(advance(c));
    std::vector<std::size_t> cuts = wrapPoints(paragraph, widths, wrapWidth, WrapRule::fit);
    // The paragraph's end serves as the last cut, so the loop also emits the text after the final
    // break.
    cuts.push_back(paragraph.size());
    std::size_t from = 0;
    for (std::size_t c = 0; c < cuts.size(); ++c) {
      std::size_t a = from, b = cuts[c];
      const bool wrapped = c + 1 < cuts.size();
      if (c > 0) {
        while (a < b && paragraph[a] == U' ') ++a;  // the break swallows the spaces around it
      }
      // Only spaces at a wrap are dropped, from the text and the width alike; those at the start
      // and end of the paragraph stay.
      if (wrapped) {
        while (b > a && paragraph[b - 1] == U' ') --b;
      }
      TextLine out;
      for (std::size_t k = a; k < b; ++k) {
        out.text += encodeUtf8(paragraph[k]);
        out.width += widths[k];
      }
      layout.lines.push_back(std::move(out));
      from = cuts[c];
    }
    if (end >= cps.size()) break;
    begin = end + 1;
  }
  for (const TextLine& l : layout.lines) layout.width = std::max(layout.width, l.width);
  // A wrapped layout reports the width asked for, even if its lines are narrower or a hanging mark
  // sticks out.
  if (wrapWidth > 0) layout.width = wrapWidth;
  layout.height = static_cast<double>(layout.lines.size()) * lineHeight;
  return layout;
}

TextLayout headlessLayout(std::string_view text, double fontSize, double wrapWidth) {
  return layoutText(text, wrapWidth, 1.2 * fontSize, [fontSize](char32_t c) { return headlessAdvance(c, fontSize); });
}

}  // namespace velmora::engine
