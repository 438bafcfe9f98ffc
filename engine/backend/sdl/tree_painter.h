// Draws the engine's display tree with SDL's renderer: back to front, each object through the
// product of its ancestors' transforms, with group alpha multiplied down the tree. The tree is
// read, never changed; everything the painter keeps between frames lives in the texture cache.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <velmora/engine/display.h>
#include <velmora/engine/web_view.h>

#include "damage.h"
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

  /// What `paint` with the same arguments would draw, inside `clip`: one item per object with
  /// the output rectangle it can touch and the key of its pixels. Draws nothing.
  std::vector<DrawnItem> collect(const DisplayObject& root, const Transform& toOutput, double outputScale,
                                 double timeMs, const SDL_Rect& clip);

  /// The web views the last `collect` found inside its clip (the ones on screen).
  const std::vector<PaintedWebView>& collectedWebViews() const { return collectedWebViews_; }

  /// While set, `paint` draws only the objects whose rectangle meets `area` (the renderer's clip
  /// should be `area` too): a partial redraw skips what lies outside the damage.
  void setCull(std::optional<SDL_Rect> area) { cull_ = area; }
  /// Objects drawn and output pixels they covered (their rectangles inside the cull area) since
  /// the counters were last reset.
  std::uint64_t objectsDrawn() const { return objectsDrawn_; }
  std::uint64_t pixelsDrawn() const { return pixelsDrawn_; }
  void resetCounters() { objectsDrawn_ = pixelsDrawn_ = 0; }

 private:
  void draw(const DisplayObject& obj, const Transform& parent, double parentAlpha);
  void drawChildren(const Group& group, const Transform& world, double alpha);
  void drawText(const Text& text, const Transform& world, double alpha);
  void drawSpinner(const Spinner& spinner, const Transform& world, double alpha);
  /// Collecting: records the item and returns false. Painting: true when the object is to be
  /// drawn (it meets the cull area).
  bool admit(const SDL_Rect& rect, std::uint64_t key);

  SDL_Renderer* renderer_;
  TextureCache& textures_;
  double outputScale_ = 1;
  double timeMs_ = 0;
  PaintStats stats_;
  bool collecting_ = false;
  std::vector<DrawnItem> items_;
  std::vector<PaintedWebView> collectedWebViews_;
  std::optional<SDL_Rect> clip_;  // the clip in effect while walking (output pixels)
  std::optional<SDL_Rect> cull_;
  std::uint64_t objectsDrawn_ = 0;
  std::uint64_t pixelsDrawn_ = 0;
};

/// `c` with its alpha multiplied by `alpha` (0..1).
Color faded(Color c, double alpha);

}  // namespace velmora::engine::sdl
