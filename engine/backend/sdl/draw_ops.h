// The drawing operations the display-tree painter is built from, on SDL's 2D renderer. Every
// operation takes the object's full transform (content → output pixels) so rotation, mirroring and
// nested group scales come out the same for pictures, texts and shapes. Axis-aligned cases take the
// renderer's blit path (fast on the software renderer); anything rotated is drawn as triangles.
#pragma once

#include <SDL.h>

#include <velmora/engine/geometry.h>

namespace velmora::engine::sdl {

/// `local` (in the object's own units) through `world` onto the output, modulated by `tint`
/// (rgb multiply, alpha 0–255). The texture is blended.
void drawTexture(SDL_Renderer* r, SDL_Texture* tex, const Transform& world, const Bounds& local,
                 Color tint);

/// Filled rectangle; `radius` > 0 rounds its corners (clamped to half the short side).
void fillRoundedRect(SDL_Renderer* r, const Transform& world, const Bounds& local, double radius,
                     Color fill);
/// An outline of `width` centred on the rectangle's edge (the way strokes sit on shapes).
void strokeRoundedRect(SDL_Renderer* r, const Transform& world, const Bounds& local, double radius,
                       double width, Color stroke);

void fillCircle(SDL_Renderer* r, const Transform& world, Point centre, double radius, Color fill);
void strokeCircle(SDL_Renderer* r, const Transform& world, Point centre, double radius, double width,
                  Color stroke);

/// A ring segment from `startDeg` over `sweepDeg` (clockwise, 0 = up) between two radii: the
/// activity spinner's arc.
void fillArc(SDL_Renderer* r, const Transform& world, Point centre, double inner, double outer,
             double startDeg, double sweepDeg, Color fill);

/// Output pixels per local unit along the transform's larger axis (how finely to tessellate and at
/// what size to rasterise a text).
double pixelScale(const Transform& world);

/// Where `drawTexture` puts an upright (unrotated, unsheared) picture: the whole-pixel rectangle it
/// is blitted to. False when the transform turns it, so the blit samples between pixels.
bool uprightBlit(const Transform& world, const Bounds& local, SDL_Rect& dst);

}  // namespace velmora::engine::sdl
