// What a frame must redraw: every object the painter would draw is an item with the output
// rectangle it can touch and a key of everything that decides its pixels (picture or text,
// colour, alpha, the rectangle it is blitted to, its clip). The rectangles of items that appeared,
// vanished or changed since the last drawn frame, merged into a few, are the frame's damage; the
// rest of the last frame is kept as it is.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace velmora::engine::sdl {

struct DrawnItem {
  SDL_Rect rect{};       ///< output pixels the item can touch, already cut to its clip
  std::uint64_t key = 0; ///< everything that decides its pixels, its rectangle included
};

class DamageTracker {
 public:
  /// Rectangles merged into at most this many; beyond it the two whose union grows least merge.
  static constexpr std::size_t maxRects = 8;

  /// The rectangles of `viewport` to redraw for a frame of `items` (in drawing order). The whole
  /// viewport after `reset()`, a change of the viewport, or a change of drawing order among items
  /// that stayed; nothing when every item is as it was.
  std::vector<SDL_Rect> update(std::vector<DrawnItem> items, const SDL_Rect& viewport);
  /// The next update redraws everything (the kept frame is lost or stale).
  void reset() { valid_ = false; }

 private:
  std::vector<DrawnItem> last_;
  SDL_Rect viewport_{};
  bool valid_ = false;
};

/// `rects` with overlapping or touching ones merged, and then merged down to `maxRects`.
std::vector<SDL_Rect> mergeRects(std::vector<SDL_Rect> rects, std::size_t maxRects);

/// FNV-1a step: folds `v` into `h`.
inline std::uint64_t mixKey(std::uint64_t h, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xff;
    h *= 1099511628211ull;
  }
  return h;
}
constexpr std::uint64_t keySeed = 1469598103934665603ull;

}  // namespace velmora::engine::sdl
