/*
 * Opens font faces on demand, then measures and draws text that may need several of them. A font
 * name becomes an ordered list of files, and each character goes to the first face that has its
 * glyph. Measuring and drawing share that choice, so line breaks fit what is drawn. The first face
 * that opens sets the line height and baseline for the whole text. Opened faces stay cached until
 * the set is destroyed.
 */
#include "font_set.h"

#include <algorithm>

namespace velmora::engine::sdl {

// Opening the regular face at once puts a missing font into error_ early; the object exists either
// way.
FontSet::FontSet(FontPaths paths) : paths_(std::move(paths)) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    error_ = std::string("SDL_ttf: ") + TTF_GetError();
    return;
  }
  if (!open(FaceFile{paths_.regular, paths_.index}, 24)) {
    error_ = "font '" + paths_.regular + "' face " + std::to_string(paths_.index) +
             " cannot be opened: " + TTF_GetError() + " (set VELMORA_FONT to a CJK font)";
  }
}

FontSet::~FontSet() {
  for (auto& [key, font] : faces_) {
    if (font) TTF_CloseFont(font);
  }
}

// Lists the files in the order they are tried. Bold gives bold, regular, bold fallback, fallback;
// any other non-empty name is taken as a file path and tried before the regular face.
std::vector<FontSet::FaceFile> FontSet::chain(std::string_view font) const {
  const bool bold = font == systemFontBold;
  std::vector<FaceFile> files;
  if (font != systemFont && font != systemFontBold && !font.empty()) files.push_back({std::string(font), 0});
  if (bold) files.push_back({paths_.bold, paths_.index});
  // A missing bold face draws regular rather than nothing.
  files.push_back({paths_.regular, paths_.index});
  files.push_back({bold ? paths_.fallbackBold : paths_.fallback, 0});
  if (bold) files.push_back({paths_.fallback, 0});
  return files;
}

TTF_Font* FontSet::open(const FaceFile& file, int pixelSize) {
  // Clamped before the key is made, so sizes 1024 and 2000 share one entry.
  pixelSize = std::clamp(pixelSize, 1, 1024);
  const auto key = std::make_pair(file, pixelSize);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  TTF_Font* font = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.index);
  // Without kerning a run is exactly as wide as the sum of the advances the line breaker used.
  if (font) TTF_SetFontKerning(font, 0);
  if (!font) SDL_Log("font '%s' (face %d) cannot be opened: %s", file.path.c_str(), file.index, TTF_GetError());
  // Failures are stored too, as null, so a missing file is tried and logged once per size.
  faces_[key] = font;
  return font;
}

std::string FontSet::faceFileFor(char32_t cp, std::string_view font) {
  const auto files = chain(font);
  const FaceFile* chosen = nullptr;
  faceFor(cp, files, 24, &chosen);
  return chosen ? chosen->path : std::string();
}

// Returns null only when no file in the list opens.
TTF_Font* FontSet::faceFor(char32_t cp, const std::vector<FaceFile>& files, int pixelSize,
                           const FaceFile** chosen) {
  TTF_Font* first = nullptr;
  for (const auto& f : files) {
    TTF_Font* face = open(f, pixelSize);
    if (!face) continue;
    if (!first) {
      first = face;
      if (chosen) *chosen = &f;
    }
    // ASCII is in every face; skipping the lookup keeps Latin text in one run.
    if (cp < 0x80 || TTF_GlyphIsProvided32(face, cp)) {
      if (chosen) *chosen = &f;
      return face;
    }
  }
  return first;  // nobody has it: the first face draws its missing-glyph box
}

TTF_Font* FontSet::mainFace(const std::vector<FaceFile>& files, int pixelSize) {
  for (const auto& f : files) {
    if (TTF_Font* face = open(f, pixelSize)) return face;
  }
  return nullptr;
}

// Joins neighbouring characters that use the same face. A symbol found only in the fallback, in
// the middle of a line, makes three runs.
std::vector<FontSet::Run> FontSet::runs(std::string_view line, const std::vector<FaceFile>& files,
                                        int pixelSize) {
  std::vector<Run> out;
  for (char32_t cp : decodeUtf8(line)) {
    if (cp == '\r') continue;
    if (cp == '\t') cp = ' ';
    TTF_Font* font = faceFor(cp, files, pixelSize);
    if (!font) continue;
    if (out.empty() || out.back().font != font) out.push_back(Run{font, {}});
    out.back().text += encodeUtf8(cp);
  }
  return out;
}

FontSet::Metrics FontSet::metrics(std::string_view font, int pixelSize) {
  TTF_Font* main = mainFace(chain(font), pixelSize);
  if (!main) return {};
  // SDL_ttf reports the descent as a negative number, so the sign is turned.
  return Metrics{TTF_FontAscent(main), -TTF_FontDescent(main), TTF_FontLineSkip(main)};
}

TextLayout FontSet::layout(std::string_view font, int pixelSize, std::string_view utf8, double wrapWidth) {
  const auto files = chain(font);
  TTF_Font* main = mainFace(files, pixelSize);
  if (!main) return {};
  // Carriage returns and tabs must be treated as in runs(), or measured and drawn widths would
  // differ.
  auto advance = [&](char32_t cp) -> double {
    if (cp == '\r') return 0;
    if (cp == '\t') cp = ' ';
    TTF_Font* face = faceFor(cp, files, pixelSize);
    int adv = 0;
    if (!face || TTF_GlyphMetrics32(face, cp, nullptr, nullptr, nullptr, nullptr, &adv) != 0) return 0;
    return adv;
  };
  return layoutText(utf8, wrapWidth, TTF_FontLineSkip(main), advance);
}

// The caller owns the returned surface. Null means no usable face, no lines or no visible width.
// The alpha of the colour is not applied here.
SDL_Surface* FontSet::render(std::string_view font, int pixelSize, const std::vector<std::string>& lines,
                             TextAlign align, Color colour) {
  const auto files = chain(font);
  TTF_Font* main = mainFace(files, pixelSize);
  if (!main || lines.empty()) return nullptr;
  const int skip = TTF_FontLineSkip(main);
  const int ascent = TTF_FontAscent(main);
  std::vector<std::vector<Run>> laid;
  std::vector<int> widths;
  int w = 0;
  for (const auto& line : lines) {
    laid.push_back(runs(line, files, pixelSize));
    int lw = 0;
    for (const auto& r : laid.back()) {
      int rw = 0, rh = 0;
      if (TTF_SizeUTF8(r.font, r.text.c_str(), &rw, &rh) == 0) lw += rw;
    }
    widths.push_back(lw);
    w = std::max(w, lw);
  }
  if (w <= 0) return nullptr;
  const int h = static_cast<int>(lines.size()) * skip;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, std::max(h, 1), 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  auto channel = [](int v) { return static_cast<Uint8>(std::clamp(v, 0, 255)); };
  const SDL_Color ink{channel(colour.r), channel(colour.g), channel(colour.b), 255};
  // Transparent pixels carry the ink's colour, so later filtering does not mix black into the
  // edges.
  SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, ink.r, ink.g, ink.b, 0));
  for (size_t i = 0; i < laid.size(); ++i) {
    int x = 0;
    // With the widest line at 100, a line of 60 starts at 20 when centred and at 40 when
    // right-aligned.
    if (align == TextAlign::center) x = (w - widths[i]) / 2;
    if (align == TextAlign::right) x = w - widths[i];
    const int y = static_cast<int>(i) * skip;
    for (const auto& r : laid[i]) {
      SDL_Surface* s = TTF_RenderUTF8_Blended(r.font, r.text.c_str(), ink);
      if (!s) continue;
      // Copy, not blend: blending glyphs onto a transparent surface would darken their edges,
      // and runs sit side by side without overlapping.
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      // Lines up the baselines: with a main ascent of 28, a run whose face has 22 is placed 6
      // pixels lower.
      SDL_Rect dst{x, y + ascent - TTF_FontAscent(r.font), s->w, s->h};
      SDL_BlitSurface(s, nullptr, out, &dst);
      x += s->w;
      SDL_FreeSurface(s);
    }
  }
  return out;
}

}  // namespace velmora::engine::sdl
