#include "damage.h"

#include <algorithm>
#include <unordered_map>

namespace velmora::engine::sdl {

namespace {

std::int64_t area(const SDL_Rect& r) { return static_cast<std::int64_t>(r.w) * r.h; }

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect u{};
  SDL_UnionRect(&a, &b, &u);
  return u;
}

// Overlapping or sharing an edge: one rectangle covers both for at most what they cover apart.
bool touching(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::uint64_t fullKey(const DrawnItem& item) {
  std::uint64_t h = mixKey(item.key, static_cast<std::uint32_t>(item.rect.x) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(item.rect.y)) << 32);
  return mixKey(h, static_cast<std::uint32_t>(item.rect.w) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(item.rect.h)) << 32);
}

}  // namespace

std::vector<SDL_Rect> mergeRects(std::vector<SDL_Rect> rects, std::size_t maxRects) {
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }),
              rects.end());
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        if (!touching(rects[i], rects[j])) continue;
        rects[i] = unite(rects[i], rects[j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
    }
  }
  while (rects.size() > std::max<std::size_t>(maxRects, 1)) {
    std::size_t bi = 0, bj = 1;
    std::int64_t best = -1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const std::int64_t growth = area(unite(rects[i], rects[j])) - area(rects[i]) - area(rects[j]);
        if (best < 0 || growth < best) {
          best = growth;
          bi = i;
          bj = j;
        }
      }
    }
    rects[bi] = unite(rects[bi], rects[bj]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return rects;
}

std::vector<SDL_Rect> DamageTracker::update(std::vector<DrawnItem> items, const SDL_Rect& viewport) {
  const bool whole = !valid_ || !sameRect(viewport, viewport_);
  std::vector<DrawnItem> previous = std::move(last_);
  last_ = std::move(items);
  viewport_ = viewport;
  valid_ = true;
  if (whole) return {viewport};

  // Items as a multiset of full keys: what is in one frame and not the other changed.
  std::unordered_map<std::uint64_t, int> count;
  count.reserve(previous.size() + last_.size());
  for (const DrawnItem& item : previous) ++count[fullKey(item)];
  for (const DrawnItem& item : last_) --count[fullKey(item)];
  std::vector<SDL_Rect> damaged;
  std::unordered_map<std::uint64_t, int> gone = count;  // > 0: in the last frame only
  std::unordered_map<std::uint64_t, int> fresh;         // in this frame only
  for (const auto& [key, n] : count) {
    if (n < 0) fresh[key] = -n;
  }
  std::vector<std::uint64_t> keptBefore;
  std::vector<std::uint64_t> keptNow;
  for (const DrawnItem& item : previous) {
    const std::uint64_t k = fullKey(item);
    if (auto it = gone.find(k); it != gone.end() && it->second > 0) {
      --it->second;
      damaged.push_back(item.rect);
    } else {
      keptBefore.push_back(k);
    }
  }
  for (const DrawnItem& item : last_) {
    const std::uint64_t k = fullKey(item);
    if (auto it = fresh.find(k); it != fresh.end() && it->second > 0) {
      --it->second;
      damaged.push_back(item.rect);
    } else {
      keptNow.push_back(k);
    }
  }
  // Items that stayed but were drawn in another order may now cover each other differently.
  if (keptBefore != keptNow) return {viewport};
  std::vector<SDL_Rect> inside;
  for (SDL_Rect r : damaged) {
    SDL_Rect cut{};
    if (SDL_IntersectRect(&r, &viewport, &cut)) inside.push_back(cut);
  }
  return mergeRects(std::move(inside), maxRects);
}

}  // namespace velmora::engine::sdl
