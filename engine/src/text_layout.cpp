#include "velmora/engine/text_layout.h"

#include <algorithm>

namespace velmora::engine {

std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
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

bool isFullWidth(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

double headlessAdvance(char32_t c, double fontSize) { return isFullWidth(c) ? fontSize : 0.55 * fontSize; }

namespace {

bool breaksAnywhere(char32_t c) { return isFullWidth(c); }

}  // namespace

TextLayout layoutText(std::string_view text, double wrapWidth, double lineHeight,
                      const std::function<double(char32_t)>& advance) {
  TextLayout layout;
  const std::vector<char32_t> cps = decodeUtf8(text);
  std::vector<char32_t> line;
  std::vector<double> widths;
  auto flush = [&](std::size_t count, bool wrapped) {
    TextLine out;
    std::size_t keep = count;
    while (wrapped && keep > 0 && line[keep - 1] == U' ') --keep;  // the break swallows trailing spaces
    for (std::size_t i = 0; i < keep; ++i) {
      out.text += encodeUtf8(line[i]);
      out.width += widths[i];
    }
    layout.lines.push_back(std::move(out));
    line.erase(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(count));
    widths.erase(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(count));
    // Spaces at the start of a wrapped line are swallowed by the break.
    while (!line.empty() && line.front() == U' ') {
      line.erase(line.begin());
      widths.erase(widths.begin());
    }
  };
  for (char32_t c : cps) {
    if (c == U'\n') {
      flush(line.size(), false);
      continue;
    }
    if (c == U'\r') continue;
    line.push_back(c);
    widths.push_back(advance(c));
    if (wrapWidth <= 0) continue;
    double width = 0;
    for (double w : widths) width += w;
    if (width <= wrapWidth || line.size() == 1) continue;
    // Break before the last character, or at the last space / CJK boundary inside the line.
    std::size_t cut = line.size() - 1;
    if (!breaksAnywhere(c) && c != U' ') {
      for (std::size_t i = line.size() - 1; i > 0; --i) {
        if (line[i - 1] == U' ' || breaksAnywhere(line[i - 1]) || breaksAnywhere(line[i])) {
          cut = i;
          break;
        }
      }
    }
    flush(cut, true);
  }
  if (!line.empty() || layout.lines.empty() || (!cps.empty() && cps.back() == U'\n')) flush(line.size(), false);
  for (const TextLine& l : layout.lines) layout.width = std::max(layout.width, l.width);
  if (wrapWidth > 0) layout.width = wrapWidth;
  layout.height = static_cast<double>(layout.lines.size()) * lineHeight;
  return layout;
}

TextLayout headlessLayout(std::string_view text, double fontSize, double wrapWidth) {
  return layoutText(text, wrapWidth, 1.2 * fontSize, [fontSize](char32_t c) { return headlessAdvance(c, fontSize); });
}

}  // namespace velmora::engine
