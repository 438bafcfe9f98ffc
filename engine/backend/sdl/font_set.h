// The fonts the desktop renderer draws with: a CJK face for everything the player reads and a
// fallback face for the symbols the CJK face lacks ("❤" is not in Noto CJK), chosen per glyph.
// Also the one place that lays text out (runs, line breaks, wrapping), so the size a text is
// measured at is exactly the size it is drawn at.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <velmora/engine/display.h>
#include <velmora/engine/text_layout.h>

#include "font_paths.h"

namespace velmora::engine::sdl {

class FontSet {
 public:
  explicit FontSet(FontPaths paths);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  /// False (with `error()` saying which file) when the main face cannot be opened.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const FontPaths& paths() const { return paths_; }

  /// Lines and size of a text in `pixelSize` units, broken by the engine's shared line breaker
  /// with this set's real glyph advances. Measuring at the content size gives content units.
  TextLayout layout(std::string_view font, int pixelSize, std::string_view utf8, double wrapWidth);
  /// The lines drawn in `colour` (its alpha ignored) on transparent at `pixelSize`, each aligned
  /// within the widest. Nullptr when there is nothing to draw or no face is available.
  SDL_Surface* render(std::string_view font, int pixelSize, const std::vector<std::string>& lines,
                      TextAlign align, Color colour);

  /// Vertical metrics of the main face of `font` at `pixelSize` (all zero when no face opens).
  struct Metrics {
    int ascent = 0;
    int descent = 0;  ///< below the baseline, positive
    int lineSkip = 0;
  };
  Metrics metrics(std::string_view font, int pixelSize);

  /// The file of the face that draws `codePoint` in `font` (empty when no face opens).
  std::string faceFileFor(char32_t codePoint, std::string_view font);

 private:
  struct Run {
    TTF_Font* font;
    std::string text;
  };
  struct FaceFile {
    std::string path;
    int index = 0;
    // Spelled out: the browser build's standard library has no <=> for std::string.
    bool operator==(const FaceFile& o) const { return path == o.path && index == o.index; }
    bool operator<(const FaceFile& o) const { return path != o.path ? path < o.path : index < o.index; }
  };
  /// The faces tried in turn for each character: the requested one, then the CJK face, then the
  /// symbol fallback.
  std::vector<FaceFile> chain(std::string_view font) const;
  TTF_Font* open(const FaceFile& file, int pixelSize);
  TTF_Font* faceFor(char32_t cp, const std::vector<FaceFile>& chain, int pixelSize,
                    const FaceFile** chosen = nullptr);
  /// The first face of the chain that opens: it sets the line height and the baseline.
  TTF_Font* mainFace(const std::vector<FaceFile>& chain, int pixelSize);
  std::vector<Run> runs(std::string_view line, const std::vector<FaceFile>& chain, int pixelSize);

  FontPaths paths_;
  std::string error_;
  // Faces stay open for the life of the set; a file that failed to open is remembered as null.
  std::map<std::pair<FaceFile, int>, TTF_Font*> faces_;
};

}  // namespace velmora::engine::sdl
