#include "texture_cache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace velmora::engine::sdl {

// Rounds to whole pixels but not below 1, so tiny text still has a valid size: 20 units at scale
// 1.5 give 30, and 0.3 at scale 1 gives 1 instead of 0.
int textPixelSize(double fontSize, double outputScale) {
  return std::max(1, static_cast<int>(std::lround(fontSize * outputScale)));
}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
  for (auto& [file, entry] : images_) {
    if (entry.tex.texture) SDL_DestroyTexture(entry.tex.texture);
  }
  recent_.clear();
  bytes_ = 0;
  for (auto& [obj, entry] : texts_) {
    if (entry.tex.texture) SDL_DestroyTexture(entry.tex.texture);
  }
  images_.clear();
  texts_.clear();
}

SizedTexture TextureCache::image(const std::string& file) {
  if (auto it = images_.find(file); it != images_.end()) {
    ImageEntry& entry = it->second;
    entry.frame = frame_;
    recent_.splice(recent_.begin(), recent_, entry.order);
    return entry.tex;
  }
  ImageEntry entry;
  entry.tex.texture = IMG_LoadTexture(renderer_, file.c_str());
  if (entry.tex.texture) {
    SDL_QueryTexture(entry.tex.texture, nullptr, nullptr, &entry.tex.w, &entry.tex.h);
    entry.bytes = static_cast<std::size_t>(entry.tex.w) * static_cast<std::size_t>(entry.tex.h) * 4;
    ++loads_;
  } else {
    SDL_Log("picture '%s' cannot be loaded: %s", file.c_str(), IMG_GetError());
  }
  entry.frame = frame_;
  recent_.push_front(file);
  entry.order = recent_.begin();
  const SizedTexture tex = entry.tex;
  bytes_ += entry.bytes;
  images_.emplace(file, std::move(entry));
  evict();
  peakBytes_ = std::max(peakBytes_, bytes_);
  return tex;
}

void TextureCache::evict() {
  // From the least recently used end; what this frame uses stays even over the budget.
  for (auto it = recent_.end(); bytes_ > budget_ && it != recent_.begin();) {
    --it;
    auto found = images_.find(*it);
    if (found == images_.end() || found->second.frame == frame_) continue;
    if (found->second.tex.texture) SDL_DestroyTexture(found->second.tex.texture);
    bytes_ -= found->second.bytes;
    ++evictions_;
    images_.erase(found);
    it = recent_.erase(it);
  }
}

SDL_Surface* TextureCache::emboss(SDL_Surface* face, int offset, const std::vector<std::string>& lines,
                                  const Text& text, int pixelSize) {
  // The canvas grows by the offset on both sides: with a face 100 wide and offset 2 it is 104
  // wide, the shadow starts at 0, the face at 2 and the highlight at 4, ending exactly at the
  // edge. The caller still owns the face and must free the result.
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, face->w + 2 * offset, face->h + 2 * offset, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 0, 0, 0, 0));
  // Shadow up and left, highlight down and right, the face itself on top.
  const struct {
    Color colour;
    int alpha;
    int at;
  } layers[] = {{Color{0, 0, 0, 255}, 120, 0}, {Color{255, 255, 255, 255}, 230, 2 * offset}};
  for (const auto& layer : layers) {
    SDL_Surface* s = fonts_.render(text.font(), pixelSize, lines, text.align, layer.colour);
    if (!s) continue;
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(s, static_cast<Uint8>(layer.alpha));
    SDL_Rect dst{layer.at, layer.at, s->w, s->h};
    SDL_BlitSurface(s, nullptr, out, &dst);
    SDL_FreeSurface(s);
  }
  SDL_SetSurfaceBlendMode(face, SDL_BLENDMODE_BLEND);
  SDL_Rect dst{offset, offset, face->w, face->h};
  SDL_BlitSurface(face, nullptr, out, &dst);
  return out;
}

SizedTexture TextureCache::text(const Text& text, double outputScale) {
  const int pixelSize = textPixelSize(text.fontSize(), outputScale);
  std::string key = text.font();
  key += '\x1f';
  key += std::to_string(pixelSize);
  key += '\x1f';
  key += std::to_string(text.wrapWidth());
  key += '\x1f';
  key += std::to_string(static_cast<int>(text.align));
  key += '\x1f';
  // The fill's alpha stays out of the key because the painter applies it when drawing, so a fade
  // needs no new rasterising.
  key += std::to_string(text.fill.r) + ',' + std::to_string(text.fill.g) + ',' + std::to_string(text.fill.b);
  key += '\x1f';
  key += text.embossed ? 'e' : '-';
  key += '\x1f';
  key += text.text();

  auto& entry = texts_[&text];
  // An entry whose owner died belongs to an earlier object at the same address.
  if (entry.key == key && !entry.owner.expired()) return entry.tex;
  if (entry.tex.texture) SDL_DestroyTexture(entry.tex.texture);
  entry = TextEntry{};
  entry.owner = text.weak_from_this();
  entry.key = std::move(key);
  ++textRenders_;
  // Lines are broken at the content size, where the text was measured, and only then drawn at
  // the output size: a different rounding at another scale must not move a line break.
  const TextLayout lines = fonts_.layout(text.font(), textPixelSize(text.fontSize(), 1), text.text(),
                                         text.wrapWidth());
  std::vector<std::string> texts;
  for (const auto& line : lines.lines) texts.push_back(line.text);
  SDL_Surface* s = fonts_.render(text.font(), pixelSize, texts, text.align, text.fill);
  if (s && text.embossed) {
    const int offset = std::max(1, static_cast<int>(std::lround(outputScale)));
    SDL_Surface* embossed = emboss(s, offset, texts, text, pixelSize);
    SDL_FreeSurface(s);
    s = embossed;
    entry.tex.inset = offset;
  }
  if (s) {
    entry.tex.texture = SDL_CreateTextureFromSurface(renderer_, s);
    entry.tex.w = s->w;
    entry.tex.h = s->h;
    SDL_FreeSurface(s);
  }
  return entry.tex;
}

void TextureCache::sweepTexts() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    // Locking keeps the object alive while it is asked whether it was removed.
    auto owner = it->second.owner.lock();
    if (!owner || owner->isRemoved()) {
      if (it->second.tex.texture) SDL_DestroyTexture(it->second.tex.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace velmora::engine::sdl
