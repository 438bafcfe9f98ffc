#include "tree_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include <velmora/engine/scroll_view.h>

#include "draw_ops.h"

namespace velmora::engine::sdl {

Color faded(Color c, double alpha) {
  // Rounds to the nearest step and clamps to the byte range: alpha 255 at 0.5 is 127.5 and becomes
  // 128.
  c.a = static_cast<int>(std::lround(std::clamp(c.a * alpha, 0.0, 255.0)));
  return c;
}

namespace {

// The output-pixel rectangle covering `local` under `t` (clips are axis-aligned on screen).
SDL_Rect outputRect(const Transform& t, const Bounds& local) {
  const Point corners[4] = {t.apply(Point{local.xMin, local.yMin}), t.apply(Point{local.xMax, local.yMin}),
                            t.apply(Point{local.xMax, local.yMax}), t.apply(Point{local.xMin, local.yMax})};
  // Taking the extremes of all four corners keeps the rectangle right when the transform turns or
  // mirrors the box; a turned box gets its enclosing upright rectangle.
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const auto& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const int l = static_cast<int>(std::lround(x0));
  const int top = static_cast<int>(std::lround(y0));
  // Width and height come from the rounded edges, not from a rounded size, so neighbouring clips
  // that share an edge meet without a gap or overlap. Edges at 10.4 and 20.6 give left 10 and
  // width 11, where rounding the width of 10.2 would give 10.
  return {l, top, static_cast<int>(std::lround(x1)) - l, static_cast<int>(std::lround(y1)) - top};
}

// Everything a drawn object can touch, with a margin for soft edges and rounding.
SDL_Rect reach(const Transform& t, const Bounds& local, double grow = 0) {
  SDL_Rect r = outputRect(t, Bounds{local.xMin - grow, local.yMin - grow, local.xMax + grow, local.yMax + grow});
  return SDL_Rect{r.x - 2, r.y - 2, r.w + 4, r.h + 4};
}

std::uint64_t bitsOf(double v) {
  std::uint64_t b = 0;
  static_assert(sizeof b == sizeof v);
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::uint64_t keyOf(std::uint64_t h, const Color& c) {
  return mixKey(h, static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.r)) | static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.g)) << 16 |
                       static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.b)) << 32 | static_cast<std::uint64_t>(static_cast<std::uint16_t>(c.a)) << 48);
}

std::uint64_t keyOf(std::uint64_t h, std::string_view s) {
  h = mixKey(h, s.size());
  for (unsigned char ch : s) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return h;
}

std::uint64_t keyOf(std::uint64_t h, const Transform& t) {
  for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) h = mixKey(h, bitsOf(v));
  return h;
}

std::uint64_t keyOf(std::uint64_t h, const Bounds& b) {
  for (double v : {b.xMin, b.yMin, b.xMax, b.yMax}) h = mixKey(h, bitsOf(v));
  return h;
}

// Where a picture lands: an upright blit by its whole-pixel rectangle (a move of a fraction of a
// pixel changes nothing on screen), anything turned by its exact transform.
std::uint64_t placementKey(std::uint64_t h, const Transform& world, const Bounds& local) {
  if (SDL_Rect dst{}; uprightBlit(world, local, dst)) {
    const int flip = (world.a < 0 ? 1 : 0) | (world.d < 0 ? 2 : 0);
    for (int v : {dst.x, dst.y, dst.w, dst.h, flip}) h = mixKey(h, static_cast<std::uint32_t>(v));
    return h;
  }
  return keyOf(keyOf(mixKey(h, 7), world), local);
}

}  // namespace

PaintStats TreePainter::paint(const DisplayObject& root, const Transform& toOutput, double outputScale,
                              double timeMs) {
  outputScale_ = outputScale;
  timeMs_ = timeMs;
  stats_ = {};
  collecting_ = false;
  clip_.reset();
  if (SDL_RenderIsClipEnabled(renderer_)) {
    SDL_Rect current{};
    SDL_RenderGetClipRect(renderer_, &current);
    clip_ = current;
  }
  draw(root, toOutput, 1.0);
  return stats_;
}

std::vector<DrawnItem> TreePainter::collect(const DisplayObject& root, const Transform& toOutput, double outputScale,
                                            double timeMs, const SDL_Rect& clip) {
  outputScale_ = outputScale;
  timeMs_ = timeMs;
  stats_ = {};
  collecting_ = true;
  clip_ = clip;
  items_.clear();
  draw(root, toOutput, 1.0);
  collecting_ = false;
  collectedWebViews_ = std::move(stats_.webViews);
  stats_ = {};
  return std::move(items_);
}

bool TreePainter::admit(const SDL_Rect& rect, std::uint64_t key) {
  SDL_Rect r = rect;
  SDL_Rect cut{};
  if (clip_) {
    if (!SDL_IntersectRect(&r, &*clip_, &cut)) return false;
    r = cut;
  }
  if (r.w <= 0 || r.h <= 0) return false;
  if (collecting_) {
    items_.push_back(DrawnItem{r, key});
    return false;
  }
  if (cull_) {
    if (!SDL_IntersectRect(&r, &*cull_, &cut)) return false;
    r = cut;
  }
  ++objectsDrawn_;
  pixelsDrawn_ += static_cast<std::uint64_t>(r.w) * static_cast<std::uint64_t>(r.h);
  return true;
}

void TreePainter::draw(const DisplayObject& obj, const Transform& parent, double parentAlpha) {
  if (!obj.isVisible) return;
  const double alpha = parentAlpha * std::clamp(obj.alpha, 0.0, 1.0);
  if (alpha <= 0) return;
  const Transform world = parent * obj.localTransform();
  if (const auto* group = dynamic_cast<const Group*>(&obj)) {
    drawChildren(*group, world, alpha);
    return;
  }
  const Bounds box = obj.localBox();
  switch (obj.kind()) {
    case ObjectKind::image: {
      const auto& image = static_cast<const Image&>(obj);
      const SizedTexture tex = textures_.image(image.file);
      const Color tint = faded(obj.fill, alpha);
      if (!tex.texture || tint.a <= 0) break;
      const std::uint64_t key = placementKey(keyOf(keyOf(mixKey(keySeed, 1), image.file), tint), world, box);
      if (admit(reach(world, box), key)) drawTexture(renderer_, tex.texture, world, box, tint);
      break;
    }
    case ObjectKind::text:
      drawText(static_cast<const Text&>(obj), world, alpha);
      break;
    case ObjectKind::rect:
    case ObjectKind::roundedRect: {
      const auto& shape = static_cast<const Shape&>(obj);
      const double radius =
          obj.kind() == ObjectKind::roundedRect ? static_cast<const RoundedRect&>(obj).cornerRadius : 0;
      const Color fill = faded(shape.fill, alpha);
      const Color stroke = faded(shape.stroke, alpha);
      std::uint64_t key = keyOf(keyOf(keyOf(keyOf(mixKey(keySeed, 2), world), box), fill), stroke);
      key = mixKey(mixKey(key, bitsOf(radius)), bitsOf(shape.strokeWidth));
      if (!admit(reach(world, box, std::max(shape.strokeWidth, 0.0) / 2), key)) break;
      fillRoundedRect(renderer_, world, box, radius, fill);
      strokeRoundedRect(renderer_, world, box, radius, shape.strokeWidth, stroke);
      break;
    }
    case ObjectKind::circle: {
      const auto& circle = static_cast<const Circle&>(obj);
      const Point centre{(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
      const Color fill = faded(circle.fill, alpha);
      const Color stroke = faded(circle.stroke, alpha);
      std::uint64_t key = keyOf(keyOf(keyOf(keyOf(mixKey(keySeed, 3), world), box), fill), stroke);
      key = mixKey(mixKey(key, bitsOf(circle.radius())), bitsOf(circle.strokeWidth));
      const Bounds disc{centre.x - circle.radius(), centre.y - circle.radius(), centre.x + circle.radius(),
                        centre.y + circle.radius()};
      if (!admit(reach(world, disc, std::max(circle.strokeWidth, 0.0) / 2), key)) break;
      fillCircle(renderer_, world, centre, circle.radius(), fill);
      strokeCircle(renderer_, world, centre, circle.radius(), circle.strokeWidth, stroke);
      break;
    }
    case ObjectKind::spinner:
      drawSpinner(static_cast<const Spinner&>(obj), world, alpha);
      break;
    case ObjectKind::webView: {
      // The backend draws the views above the scene; their page textures changing raises a
      // redraw of their own.
      const std::uint64_t key =
          keyOf(keyOf(mixKey(mixKey(keySeed, 5), reinterpret_cast<std::uintptr_t>(&obj)), world), box);
      const std::size_t before = items_.size();
      if (!admit(reach(world, box), mixKey(key, bitsOf(alpha))) && !(collecting_ && items_.size() > before)) break;
      stats_.webViews.push_back(
          {std::static_pointer_cast<const WebView>(obj.shared_from_this()), world, alpha});
      break;
    }
    default:
      break;
  }
}

void TreePainter::drawChildren(const Group& group, const Transform& world, double alpha) {
  if (group.kind() == ObjectKind::scrollView) {
    const auto& scroll = static_cast<const ScrollView&>(group);
    const Color ground = faded(scroll.backgroundColor, alpha);
    const std::uint64_t key = keyOf(keyOf(keyOf(mixKey(keySeed, 6), world), scroll.localBox()), ground);
    if (!scroll.hideBackground && ground.a > 0 && admit(reach(world, scroll.localBox()), key)) {
      fillRoundedRect(renderer_, world, scroll.localBox(), 0, ground);
    }
  }
  const Point offset = group.childOffset();
  const Transform inner = world * Transform::make(offset.x, offset.y, 0, 1, 1);
  const std::optional<SDL_Rect> saved = clip_;
  if (group.clip) {
    SDL_Rect clip = outputRect(world, *group.clip);
    if (saved) {
      SDL_Rect both{};
      if (!SDL_IntersectRect(&clip, &*saved, &both)) return;
      clip = both;
    }
    if (clip.w <= 0 || clip.h <= 0) return;
    clip_ = clip;
    if (!collecting_) SDL_RenderSetClipRect(renderer_, &clip);
  }
  for (const auto& child : group.children()) {
    if (child) draw(*child, inner, alpha);
  }
  if (group.clip) {
    clip_ = saved;
    if (!collecting_) SDL_RenderSetClipRect(renderer_, saved ? &*saved : nullptr);
  }
}

void TreePainter::drawText(const Text& text, const Transform& world, double alpha) {
  if (text.text().empty()) return;
  const SizedTexture tex = textures_.text(text, outputScale_);
  if (!tex.texture) return;
  const Bounds box = text.localBox();
  // The texture holds exactly the measured block at output resolution (an embossed text with a
  // margin around it for its highlight and shadow); alignment within a wider box (a wrap width)
  // follows the text's alignment.
  const double margin = tex.inset / outputScale_;
  const double w = tex.w / outputScale_ - 2 * margin;
  const double h = tex.h / outputScale_ - 2 * margin;
  double x = box.xMin;
  if (text.align == TextAlign::center) x += (box.width() - w) / 2;
  if (text.align == TextAlign::right) x += box.width() - w;
  // The colour is in the texture already; only the alpha modulates.
  const Bounds block{x - margin, box.yMin - margin, x + w + margin, box.yMin + h + margin};
  const Color tint = faded(Color{255, 255, 255, text.fill.a}, alpha);
  if (tint.a <= 0) return;
  std::uint64_t key = keyOf(keyOf(keyOf(mixKey(keySeed, 4), text.text()), text.font()), text.fill);
  key = mixKey(mixKey(mixKey(key, bitsOf(text.fontSize())), bitsOf(text.wrapWidth())),
               static_cast<std::uint64_t>(text.align) * 2 + (text.embossed ? 1 : 0));
  key = placementKey(keyOf(mixKey(key, static_cast<std::uint64_t>(tex.w) << 32 | static_cast<std::uint32_t>(tex.h)), tint), world, block);
  if (admit(reach(world, block), key)) drawTexture(renderer_, tex.texture, world, block, tint);
}

void TreePainter::drawSpinner(const Spinner& spinner, const Transform& world, double alpha) {
  // The dark theme's indeterminate ring: a faint track and a bright arc that turns once a second
  // while the spinner runs.
  const Bounds box = spinner.localBox();
  std::uint64_t key = keyOf(keyOf(mixKey(keySeed, 8), world), box);
  key = mixKey(mixKey(key, bitsOf(alpha)), spinner.isAnimating() ? bitsOf(timeMs_) : 0);
  if (!admit(reach(world, box), key)) return;
  const Point centre{(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
  const double outer = std::min(box.width(), box.height()) / 2 * 0.8;
  const double inner = outer * 0.82;
  fillArc(renderer_, world, centre, inner, outer, 0, 360, faded(Color{255, 255, 255, 50}, alpha));
  const double turn = spinner.isAnimating() ? std::fmod(timeMs_ * 0.36, 360.0) : 0;
  const double sweep = 100 + 60 * std::sin(timeMs_ / 600.0);
  fillArc(renderer_, world, centre, inner, outer, turn, spinner.isAnimating() ? sweep : 100,
          faded(Color{51, 181, 229, 255}, alpha));
}

}  // namespace velmora::engine::sdl
