#include "draw_ops.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmora::engine::sdl {

namespace {

constexpr double kEps = 1e-9;

// Clamping comes before the narrowing cast, which would otherwise wrap: 300 becomes 255 here, not
// 44.
SDL_Color toSdl(Color c) {
  auto clamp = [](int v) { return static_cast<Uint8>(std::clamp(v, 0, 255)); };
  return {clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a)};
}

// Mirroring still counts as aligned, since only b and c are tested; a quarter turn does not.
bool axisAligned(const Transform& t) { return std::abs(t.b) < kEps && std::abs(t.c) < kEps; }

// Edges rounded to whole pixels so neighbouring quads tile without gaps or double-blended seams.
SDL_Rect snapped(double x0, double y0, double x1, double y1) {
  // A mirrored transform swaps the corners, so min and max keep the size from going negative. A
  // thin shape can round to nothing: edges at 10.1 and 10.4 both become 10, giving width 0.
  const int l = static_cast<int>(std::lround(std::min(x0, x1)));
  const int t = static_cast<int>(std::lround(std::min(y0, y1)));
  const int r = static_cast<int>(std::lround(std::max(x0, x1)));
  const int b = static_cast<int>(std::lround(std::max(y0, y1)));
  return {l, t, r - l, b - t};
}

SDL_Vertex vertex(const Transform& t, double x, double y, SDL_Color c, float u = 0, float v = 0) {
  const Point p = t.apply(Point{x, y});
  return SDL_Vertex{{static_cast<float>(p.x), static_cast<float>(p.y)}, c, {u, v}};
}

// Aims at about three output pixels per segment. A full circle of radius 30 is 188.5 pixels round
// and gets 63 segments; a quarter of it gets 16. The limits keep tiny shapes from collapsing and
// stop huge ones at 256.
int segmentsFor(double pixelRadius, double sweepDeg) {
  const double circumference = 2 * std::numbers::pi * pixelRadius * (std::abs(sweepDeg) / 360.0);
  return std::clamp(static_cast<int>(std::ceil(circumference / 3.0)), 4, 256);
}

// The outline of a rounded rectangle, clockwise, corners tessellated by their pixel size.
// A given `segments` forces the count per corner, so two outlines of a stroke pair up point by point.
std::vector<Point> roundedOutline(const Transform& world, const Bounds& b, double radius,
                                  int segments = 0) {
  // The limit makes opposite corners meet at most: a 20 by 10 box asked for radius 8 gets 5. The
  // box must not have a negative side, as std::clamp needs its upper bound to be no less than the
  // lower; callers check this first.
  radius = std::clamp(radius, 0.0, std::min(b.width(), b.height()) / 2);
  // With a forced count even a zero radius goes on to the loop, which then repeats each corner
  // point n + 1 times, so the outline still pairs with a rounded one.
  if (radius <= kEps && segments == 0) {
    return {{b.xMin, b.yMin}, {b.xMax, b.yMin}, {b.xMax, b.yMax}, {b.xMin, b.yMax}};
  }
  const int n = segments > 0 ? segments : std::max(2, segmentsFor(radius * pixelScale(world), 90));
  // The order has to match the start angles below: top right, bottom right, bottom left, top left.
  const Point centres[4] = {{b.xMax - radius, b.yMin + radius},
                            {b.xMax - radius, b.yMax - radius},
                            {b.xMin + radius, b.yMax - radius},
                            {b.xMin + radius, b.yMin + radius}};
  std::vector<Point> pts;
  pts.reserve(4 * (n + 1));
  for (int corner = 0; corner < 4; ++corner) {
    const double start = -90 + 90 * corner;  // degrees on screen (y down): top-right corner first
    for (int i = 0; i <= n; ++i) {
      const double a = (start + 90.0 * i / n) * std::numbers::pi / 180;
      pts.push_back({centres[corner].x + radius * std::cos(a), centres[corner].y + radius * std::sin(a)});
    }
  }
  return pts;
}

// Builds a fan of triangles from the first point, which covers the shape correctly only if the
// outline is convex. Four points give triangles 0,1,2 and 0,2,3.
void fillConvex(SDL_Renderer* r, const Transform& world, const std::vector<Point>& pts, Color fill) {
  if (pts.size() < 3 || fill.a <= 0) return;
  const SDL_Color c = toSdl(fill);
  std::vector<SDL_Vertex> v;
  v.reserve(pts.size());
  for (const auto& p : pts) v.push_back(vertex(world, p.x, p.y, c));
  std::vector<int> idx;
  idx.reserve(3 * pts.size());
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    idx.insert(idx.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
  }
  // Untextured geometry uses the renderer's draw blend mode, which an opaque fillRoundedRect
  // leaves at NONE.
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                     static_cast<int>(idx.size()));
}

// A band between two outlines with the same number of points, its colour running from
// `outerFill` to `innerFill` across it.
void fillBand(SDL_Renderer* r, const Transform& world, const std::vector<Point>& outer,
              const std::vector<Point>& inner, Color outerFill, Color innerFill, bool closed = true) {
  if (outer.size() != inner.size() || outer.size() < 2 || (outerFill.a <= 0 && innerFill.a <= 0)) return;
  const SDL_Color co = toSdl(outerFill);
  const SDL_Color ci = toSdl(innerFill);
  std::vector<SDL_Vertex> v;
  v.reserve(outer.size() * 2);
  // Outer and inner points alternate, so pair i sits at indices 2i and 2i + 1.
  for (size_t i = 0; i < outer.size(); ++i) {
    v.push_back(vertex(world, outer[i].x, outer[i].y, co));
    v.push_back(vertex(world, inner[i].x, inner[i].y, ci));
  }
  std::vector<int> idx;
  const int n = static_cast<int>(outer.size());
  // A closed band has one more quad, joining the last pair to the first through the modulo below.
  const int segments = closed ? n : n - 1;
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % n;
    idx.insert(idx.end(), {2 * i, 2 * j, 2 * i + 1, 2 * i + 1, 2 * j, 2 * j + 1});
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                     static_cast<int>(idx.size()));
}

// Keeps the colour and drops only the alpha, so a fading edge does not drift towards black.
Color clear(Color c) { return {c.r, c.g, c.b, 0}; }

// One output pixel in the object's units: the width of the soft edge that stands in for
// anti-aliasing, which the renderer's triangles do not have.
double featherOf(const Transform& world) { return 1.0 / std::max(pixelScale(world), kEps); }

Bounds grown(const Bounds& b, double by) { return {b.xMin - by, b.yMin - by, b.xMax + by, b.yMax + by}; }

// Subtracting 90 turns "0 is up" into the angle cos and sin expect. Both ends are included, so a
// 360 degree sweep repeats its first point at the end, and callers with a closed shape remove it.
std::vector<Point> arcPoints(Point c, double radius, double startDeg, double sweepDeg, int n) {
  std::vector<Point> pts;
  pts.reserve(n + 1);
  for (int i = 0; i <= n; ++i) {
    const double a = (startDeg - 90 + sweepDeg * i / n) * std::numbers::pi / 180;
    pts.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  return pts;
}

}  // namespace

// Takes the lengths of the transformed x and y unit vectors, so rotation does not change the
// result: a quarter turn at scale 2 has a = 0 and b = 2 and still gives 2.
double pixelScale(const Transform& t) {
  return std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
}

bool uprightBlit(const Transform& world, const Bounds& local, SDL_Rect& dst) {
  if (!axisAligned(world)) return false;
  const Point p0 = world.apply(Point{local.xMin, local.yMin});
  const Point p1 = world.apply(Point{local.xMax, local.yMax});
  dst = snapped(p0.x, p0.y, p1.x, p1.y);
  return true;
}

void drawTexture(SDL_Renderer* r, SDL_Texture* tex, const Transform& world, const Bounds& local,
                 Color tint) {
  if (!tex || tint.a <= 0) return;
  const SDL_Color c = toSdl(tint);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(tex, c.a);
  if (SDL_Rect dst{}; uprightBlit(world, local, dst)) {
    if (dst.w <= 0 || dst.h <= 0) return;
    const int flip = (world.a < 0 ? SDL_FLIP_HORIZONTAL : 0) | (world.d < 0 ? SDL_FLIP_VERTICAL : 0);
    if (flip == 0) {
      SDL_RenderCopy(r, tex, nullptr, &dst);
    } else {
      SDL_RenderCopyEx(r, tex, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
    return;
  }
  // Rotation with any scale or mirror (no shear) is a rotated blit; the software renderer
  // samples it nearest, as its filtered rotation costs five times as much per sprite.
  const double sx = std::hypot(world.a, world.b);
  const double sy = std::hypot(world.c, world.d);
  const double det = world.a * world.d - world.b * world.c;
  if (sx > kEps && sy > kEps && std::abs(world.a * world.c + world.b * world.d) < 1e-6 * sx * sy) {
    const Point centre = world.apply(Point{(local.xMin + local.xMax) / 2, (local.yMin + local.yMax) / 2});
    const double w = local.width() * sx;
    const double h = local.height() * sy;
    const SDL_FRect dst{static_cast<float>(centre.x - w / 2), static_cast<float>(centre.y - h / 2),
                        static_cast<float>(w), static_cast<float>(h)};
    const SDL_FPoint pivot{static_cast<float>(w / 2), static_cast<float>(h / 2)};
    const double angle = std::atan2(world.b, world.a) * 180 / std::numbers::pi;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    const bool software = info.flags & SDL_RENDERER_SOFTWARE;
    // The renderer reads the scale mode when its queue runs, not when a copy is queued: the
    // queue is run before and after, so only this copy samples nearest.
    if (software) {
      SDL_RenderFlush(r);
      SDL_GetTextureScaleMode(tex, &mode);
      SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    }
    SDL_RenderCopyExF(r, tex, nullptr, &dst, angle, &pivot, det < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    if (software) {
      SDL_RenderFlush(r);
      SDL_SetTextureScaleMode(tex, mode);
    }
    return;
  }
  // A sheared picture (a rotated group scaled unevenly) needs the general textured triangles.
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  const SDL_Vertex v[4] = {vertex(world, local.xMin, local.yMin, c, 0, 0),
                           vertex(world, local.xMax, local.yMin, c, 1, 0),
                           vertex(world, local.xMax, local.yMax, c, 1, 1),
                           vertex(world, local.xMin, local.yMax, c, 0, 1)};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r, tex, v, 4, idx, 6);
}

void fillRoundedRect(SDL_Renderer* r, const Transform& world, const Bounds& local, double radius,
                     Color fill) {
  if (fill.a <= 0 || local.width() <= 0 || local.height() <= 0) return;
  if (radius <= kEps && axisAligned(world)) {
    const Point p0 = world.apply(Point{local.xMin, local.yMin});
    const Point p1 = world.apply(Point{local.xMax, local.yMax});
    const SDL_Rect dst = snapped(p0.x, p0.y, p1.x, p1.y);
    const SDL_Color c = toSdl(fill);
    // An opaque fill is a plain copy: blending a full-screen background costs ten times more.
    SDL_SetRenderDrawBlendMode(r, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
    SDL_RenderFillRect(r, &dst);
    return;
  }
  radius = std::clamp(radius, 0.0, std::min(local.width(), local.height()) / 2);
  const double f = featherOf(world);
  // Counted at the larger, softened radius and shared by both outlines. Radius 10 at scale 1 gives
  // 6 segments per corner, 28 points each. Zero means square corners with four points.
  const int n = radius > kEps ? std::max(2, segmentsFor((radius + f) * pixelScale(world), 90)) : 0;
  const auto edge = roundedOutline(world, local, radius, n);
  fillConvex(r, world, edge, fill);
  fillBand(r, world, roundedOutline(world, grown(local, f), radius > kEps ? radius + f : 0, n), edge, clear(fill),
           fill);
}

// The stroke is a solid band with a fading band on either side. A box 100 wide with stroke width 4
// has outlines 104 and 96 wide.
void strokeRoundedRect(SDL_Renderer* r, const Transform& world, const Bounds& local, double radius,
                       double width, Color stroke) {
  if (width <= 0 || stroke.a <= 0) return;
  const double h = width / 2;
  const Bounds outer{local.xMin - h, local.yMin - h, local.xMax + h, local.yMax + h};
  const Bounds inner{local.xMin + h, local.yMin + h, local.xMax - h, local.yMax - h};
  // The stroke is so wide that no hole remains, so the outer shape is filled instead.
  if (inner.width() <= 0 || inner.height() <= 0) {
    fillRoundedRect(r, world, outer, radius + h, stroke);
    return;
  }
  // Every outline needs the same point count; tessellate them with the outermost corner's.
  const double f = featherOf(world);
  const bool round = radius > kEps;
  const int n = round ? std::max(2, segmentsFor((radius + h + f) * pixelScale(world), 90)) : 0;
  // A stroke wider than twice the radius makes the inner radius negative; it is held at 0, a sharp
  // inner corner with the same point count.
  auto outline = [&](const Bounds& b, double rr) { return roundedOutline(world, b, round ? std::max(rr, 0.0) : 0, n); };
  const auto o = outline(outer, radius + h);
  const auto i = outline(inner, radius - h);
  fillBand(r, world, o, i, stroke, stroke);
  fillBand(r, world, outline(grown(outer, f), radius + h + f), o, clear(stroke), stroke);
  // Shrinking by f on every side needs more than 2f of room, or the innermost outline would turn
  // inside out.
  if (inner.width() > 2 * f && inner.height() > 2 * f) {
    fillBand(r, world, i, outline(grown(inner, -f), radius - h - f), stroke, clear(stroke));
  }
}

void fillCircle(SDL_Renderer* r, const Transform& world, Point centre, double radius, Color fill) {
  if (radius <= 0 || fill.a <= 0) return;
  const int n = segmentsFor(radius * pixelScale(world), 360);
  auto pts = arcPoints(centre, radius, 0, 360, n);
  // The last point equals the first, and the fan and the closed band join up by themselves.
  pts.pop_back();
  fillConvex(r, world, pts, fill);
  auto soft = arcPoints(centre, radius + featherOf(world), 0, 360, n);
  soft.pop_back();
  fillBand(r, world, soft, pts, clear(fill), fill);
}

void strokeCircle(SDL_Renderer* r, const Transform& world, Point centre, double radius, double width,
                  Color stroke) {
  if (width <= 0 || stroke.a <= 0) return;
  const double outer = radius + width / 2;
  // Radius 3 with width 10 would give -2; at 0 the ring becomes a full disc of radius 8.
  const double inner = std::max(radius - width / 2, 0.0);
  fillArc(r, world, centre, inner, outer, 0, 360, stroke);
}

void fillArc(SDL_Renderer* r, const Transform& world, Point centre, double inner, double outer,
             double startDeg, double sweepDeg, Color fill) {
  if (outer <= 0 || fill.a <= 0) return;
  // The outer edge is the longer one, so its count is fine enough for the inner edge too.
  const int n = segmentsFor(outer * pixelScale(world), sweepDeg);
  const bool closed = std::abs(sweepDeg) >= 360;
  const double f = featherOf(world);
  auto ring = [&](double radius) {
    auto pts = arcPoints(centre, radius, startDeg, sweepDeg, n);
    if (closed) pts.pop_back();
    return pts;
  };
  const auto o = ring(outer);
  const auto i = ring(inner);
  fillBand(r, world, o, i, fill, fill, closed);
  fillBand(r, world, ring(outer + f), o, clear(fill), fill, closed);
  // Below this a smaller ring would have a negative radius and its points would land across the
  // centre.
  if (inner > f) fillBand(r, world, i, ring(inner - f), fill, clear(fill), closed);
}

}  // namespace velmora::engine::sdl
