// Draws the engine's display tree with SDL's renderer: back to front, each object through the
// product of its ancestors' transforms, with group alpha multiplied down the tree. The tree is
// read, never changed; everything the painter keeps between frames lives in the texture cache.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include <velmora/engine/display.h>
#include <velmora/engine/web_view.h>

#include "texture_cache.h"
#include "web_view_layer.h"

namespace velmora::engine::sdl {

struct PaintStats {
  /// Web views are native overlays: the painter leaves them to the backend, in tree order.
  std::vector<PaintedWebView> webViews;
};

class TreePainter {
 public:
  TreePainter(SDL_Renderer* renderer, TextureCache& textures) : renderer_(renderer), textures_(textures) {}

  /// Draws `root` itself and its children. `toOutput` maps content units to output pixels;
  /// `outputScale` is its scale (texts are rasterised at it); `timeMs` turns the spinners.
  PaintStats paint(const DisplayObject& root, const Transform& toOutput, double outputScale,
                   double timeMs);


 private:
  void draw(const DisplayObject& obj, const Transform& parent, double parentAlpha);
  void drawChildren(const Group& group, const Transform& world, double alpha);
  void drawText(const Text& text, const Transform& world, double alpha);
  void drawSpinner(const Spinner& spinner, const Transform& world, double alpha);

  SDL_Renderer* renderer_;
  TextureCache& textures_;
  double outputScale_ = 1;
  double timeMs_ = 0;
  PaintStats stats_;
};

/// `c` with its alpha multiplied by `alpha` (0..1).
Color faded(Color c, double alpha);

}  // namespace velmora::engine::sdl
