/*
 * Walks the display tree depth first and issues SDL draw calls, carrying an accumulated transform
 * and alpha down through the recursion. Groups set up an optional clip and a child offset before
 * their children are drawn, while leaf objects are drawn according to their kind. Web views are
 * collected with their transform and alpha and returned to the caller. The output scale and time
 * given to a paint call are held in members so that text and spinners deeper in the tree can use
 * them.
 */
#include "tree_painter.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

PaintStats TreePainter::paint(const DisplayObject& root, const Transform& toOutput, double outputScale,
                              double timeMs) {
  outputScale_ = outputScale;
  timeMs_ = timeMs;
  // Starts a new list, otherwise web views from the previous frame would be reported again.
  stats_ = {};
  draw(root, toOutput, 1.0);
  return stats_;
}

void TreePainter::draw(const DisplayObject& obj, const Transform& parent, double parentAlpha) {
  if (!obj.isVisible) return;
  // Alpha multiplies down the tree, so a half-transparent child in a half-transparent group is
  // drawn at 0.25. A hidden or fully transparent object ends the walk here, and its whole subtree
  // is skipped, web views included.
  const double alpha = parentAlpha * std::clamp(obj.alpha, 0.0, 1.0);
  if (alpha <= 0) return;
  const Transform world = parent * obj.localTransform();
  // The cast tests for the base class, so scroll views, which are groups of another kind, take
  // this path too and do not reach the switch.
  if (const auto* group = dynamic_cast<const Group*>(&obj)) {
    drawChildren(*group, world, alpha);
    return;
  }
  const Bounds box = obj.localBox();
  switch (obj.kind()) {
    case ObjectKind::image: {
      const auto& image = static_cast<const Image&>(obj);
      const SizedTexture tex = textures_.image(image.file);
      drawTexture(renderer_, tex.texture, world, box, faded(obj.fill, alpha));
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
      fillRoundedRect(renderer_, world, box, radius, faded(shape.fill, alpha));
      // The outline follows the fill so that it lies on top of the shape's edge.
      strokeRoundedRect(renderer_, world, box, radius, shape.strokeWidth, faded(shape.stroke, alpha));
      break;
    }
    case ObjectKind::circle: {
      const auto& circle = static_cast<const Circle&>(obj);
      const Point centre{(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
      fillCircle(renderer_, world, centre, circle.radius(), faded(circle.fill, alpha));
      strokeCircle(renderer_, world, centre, circle.radius(), circle.strokeWidth,
                   faded(circle.stroke, alpha));
      break;
    }
    case ObjectKind::spinner:
      drawSpinner(static_cast<const Spinner&>(obj), world, alpha);
      break;
    case ObjectKind::webView:
      stats_.webViews.push_back(
          {std::static_pointer_cast<const WebView>(obj.shared_from_this()), world, alpha});
      break;
    default:
      break;
  }
}

void TreePainter::drawChildren(const Group& group, const Transform& world, double alpha) {
  if (group.kind() == ObjectKind::scrollView) {
    const auto& scroll = static_cast<const ScrollView&>(group);
    if (!scroll.hideBackground) {
      fillRoundedRect(renderer_, world, scroll.localBox(), 0, faded(scroll.backgroundColor, alpha));
    }
  }
  const Point offset = group.childOffset();
  // The offset applies to the children alone. The clip below uses the group's own transform, so a
  // scroll view's window stays still while its content moves beneath it.
  const Transform inner = world * Transform::make(offset.x, offset.y, 0, 1, 1);
  SDL_Rect saved{};
  const bool hadClip = SDL_RenderIsClipEnabled(renderer_);
  if (group.clip) {
    if (hadClip) SDL_RenderGetClipRect(renderer_, &saved);
    SDL_Rect clip = outputRect(world, *group.clip);
    if (hadClip) {
      SDL_Rect both{};
      // A nested clip can shrink the area but not widen it. With no overlap nothing inside could
      // show, and since the renderer's clip has not been touched yet, returning here leaves
      // nothing to restore.
      if (!SDL_IntersectRect(&clip, &saved, &both)) return;
      clip = both;
    }
    if (clip.w <= 0 || clip.h <= 0) return;
    SDL_RenderSetClipRect(renderer_, &clip);
  }
  for (const auto& child : group.children()) {
    if (child) draw(*child, inner, alpha);
  }
  // Puts back the clip that was active on entry, or switches clipping off if there was none, so
  // siblings drawn next are not cut by this group.
  if (group.clip) SDL_RenderSetClipRect(renderer_, hadClip ? &saved : nullptr);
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
  // Converts output pixels back to content units. At scale 2 an embossed texture 204 pixels wide
  // with inset 2 has a margin of 1 and a text width of 102 - 2 = 100; centred in a box 300 wide it
  // starts 100 units in, right-aligned 200.
  const double w = tex.w / outputScale_ - 2 * margin;
  const double h = tex.h / outputScale_ - 2 * margin;
  double x = box.xMin;
  if (text.align == TextAlign::center) x += (box.width() - w) / 2;
  if (text.align == TextAlign::right) x += box.width() - w;
  // The colour is in the texture already; only the alpha modulates.
  drawTexture(renderer_, tex.texture, world, Bounds{x - margin, box.yMin - margin, x + w + margin, box.yMin + h + margin},
              faded(Color{255, 255, 255, text.fill.a}, alpha));
}

void TreePainter::drawSpinner(const Spinner& spinner, const Transform& world, double alpha) {
  // The dark theme's indeterminate ring: a faint track and a bright arc that turns once a second
  // while the spinner runs.
  const Bounds box = spinner.localBox();
  const Point centre{(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
  // The ring fits the shorter side with some room around it: a 40 by 40 box gives an outer radius
  // of 16 and an inner one of 13.12.
  const double outer = std::min(box.width(), box.height()) / 2 * 0.8;
  const double inner = outer * 0.82;
  fillArc(renderer_, world, centre, inner, outer, 0, 360, faded(Color{255, 255, 255, 50}, alpha));
  // 0.36 degrees per millisecond makes 360 degrees in 1000 ms. A stopped spinner rests at angle 0
  // with a fixed arc of 100 degrees.
  const double turn = spinner.isAnimating() ? std::fmod(timeMs_ * 0.36, 360.0) : 0;
  // The arc breathes between 40 and 160 degrees, one cycle taking about 3.8 seconds.
  const double sweep = 100 + 60 * std::sin(timeMs_ / 600.0);
  fillArc(renderer_, world, centre, inner, outer, turn, spinner.isAnimating() ? sweep : 100,
          faded(Color{51, 181, 229, 255}, alpha));
}

}  // namespace velmora::engine::sdl
