// Textures the painter draws from: pictures loaded once per file, and one rendered texture per
// text object that is rebuilt only when what it shows (text, font, size, wrap, alignment, colour
// or the output scale) changes; moving, scaling, turning or fading it costs nothing. The colour
// is drawn into the texture because a colour-modulated blit is five times slower in software.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <velmora/engine/display.h>

#include "font_set.h"

namespace velmora::engine::sdl {

struct SizedTexture {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
  /// Output pixels of margin on every side around the text block (an embossed text's highlight
  /// and shadow lie there).
  int inset = 0;
};

class TextureCache {
 public:
  /// Bytes of decoded pictures kept by default (the screen in front always stays, whatever it holds).
  static constexpr std::size_t defaultPictureBudget = std::size_t{32} << 20;

  TextureCache(SDL_Renderer* renderer, FontSet& fonts, std::size_t pictureBudget = defaultPictureBudget)
      : renderer_(renderer), fonts_(fonts), budget_(pictureBudget) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  /// The picture in `file` (PNG or JPEG), loaded on first use. A file that cannot be loaded is
  /// logged once and gives an empty texture from then on. Past the byte budget the pictures used
  /// least recently go (never one the frame being drawn has used); they load again when needed.
  SizedTexture image(const std::string& file);
  /// A new frame begins: what it uses is what must stay.
  void beginFrame() { ++frame_; }

  /// The picture cache's books: bytes held now and at most, the budget, loads and evictions.
  struct PictureBooks {
    std::size_t bytes = 0;
    std::size_t peakBytes = 0;
    std::size_t budget = 0;
    std::uint64_t loads = 0;
    std::uint64_t evictions = 0;
  };
  PictureBooks pictureBooks() const { return {bytes_, peakBytes_, budget_, loads_, evictions_}; }

  /// The texture of `text` rasterised at `outputScale` pixels per content unit. An embossed text
  /// carries a white highlight a pixel down and right of it and a dark shadow a pixel up and left
  /// (a pixel of content, so the look keeps at every window size).
  SizedTexture text(const Text& text, double outputScale);

  /// Drops the textures of text objects that no longer exist or were removed from the tree.
  void sweepTexts();
  /// Drops everything (the renderer's textures are about to go).
  void clear();

  /// How many times a text was rasterised since the cache was made.
  std::uint64_t textRenders() const { return textRenders_; }

 private:
  /// The face with its shadow and highlight, `offset` pixels out on every side.
  SDL_Surface* emboss(SDL_Surface* face, int offset, const std::vector<std::string>& lines, const Text& text,
                      int pixelSize);
  struct TextEntry {
    std::weak_ptr<const DisplayObject> owner;
    std::string key;
    SizedTexture tex;
  };
  SDL_Renderer* renderer_;
  FontSet& fonts_;
  struct ImageEntry {
    SizedTexture tex;
    std::size_t bytes = 0;
    std::uint64_t frame = 0;                // the last frame that used it
    std::list<std::string>::iterator order;  // its place in `recent_`
  };
  void evict();
  std::unordered_map<std::string, ImageEntry> images_;
  std::list<std::string> recent_;  // most recently used first
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::size_t peakBytes_ = 0;
  std::uint64_t loads_ = 0;
  std::uint64_t evictions_ = 0;
  std::uint64_t frame_ = 0;
  std::unordered_map<const Text*, TextEntry> texts_;
  std::uint64_t textRenders_ = 0;
};

/// The pixel size a text of `fontSize` content units is rasterised at.
int textPixelSize(double fontSize, double outputScale);

}  // namespace velmora::engine::sdl
