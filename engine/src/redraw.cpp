/*
 * Tells whether a frame has to be drawn by comparing a hash of the display tree with the previous
 * one. signatureOf() walks the visible objects from the root and feeds what shapes the picture
 * into a Hasher; needsDraw() mixes in the caller's extra value and compares. A running spinner
 * forces a draw, as its motion is not part of the hash. Any new property that affects the picture
 * must be added to visit(), or a change to it alone triggers no redraw.
 */
#include "velmora/engine/redraw.h"

#include <cstring>
#include <string_view>

#include "velmora/engine/display.h"
#include "velmora/engine/scroll_view.h"
#include "velmora/engine/web_view.h"

namespace velmora::engine {

namespace {

// FNV-1a over the bytes of every drawn property.
class Hasher {
 public:
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h_ ^= p[i];
      h_ *= 1099511628211ull;
    }
  }
  // Hashes the bit pattern, so 0.0 and -0.0 count as different, which costs at most a needless
  // draw.
  void number(double v) { bytes(&v, sizeof v); }
  void integer(std::uint64_t v) { bytes(&v, sizeof v); }
  void text(std::string_view s) {
    // The length goes first so that neighbouring strings can't run together: "ab", "c" and "a",
    // "bc" would otherwise feed the same bytes.
    integer(s.size());
    bytes(s.data(), s.size());
  }
  void color(const Color& c) {
    const int parts[4] = {c.r, c.g, c.b, c.a};
    bytes(parts, sizeof parts);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 1469598103934665603ull;
};

void visit(const DisplayObject& object, Hasher& h, bool& animated) {
  // A hidden object adds nothing, nor do its children, so changes inside a hidden branch cause no
  // draw until it is shown.
  if (!object.isVisible) return;
  h.integer(static_cast<std::uint64_t>(object.kind()));
  for (double v : {object.x, object.y, object.anchorX, object.anchorY, object.xScale, object.yScale, object.rotation,
                   object.alpha, object.width, object.height}) {
    h.number(v);
  }
  h.color(object.fill);
  switch (object.kind()) {
    case ObjectKind::image: {
      const auto& image = static_cast<const Image&>(object);
      h.text(image.file);
      // Width fills the upper 32 bits and height the lower. The 32-bit cast keeps a negative
      // height from spreading its sign over the width.
      h.integer(static_cast<std::uint64_t>(image.naturalWidth) << 32 | static_cast<std::uint32_t>(image.naturalHeight));
      break;
    }
    case ObjectKind::text: {
      const auto& text = static_cast<const Text&>(object);
      h.text(text.text());
      h.text(text.font());
      h.number(text.fontSize());
      h.number(text.wrapWidth());
      // Doubling frees the lowest bit for the flag: an align value of 1 with embossing gives 3.
      h.integer(static_cast<std::uint64_t>(text.align) * 2 + (text.embossed ? 1 : 0));
      break;
    }
    case ObjectKind::rect:
    case ObjectKind::roundedRect:
    case ObjectKind::circle: {
      const auto& shape = static_cast<const Shape&>(object);
      h.color(shape.stroke);
      h.number(shape.strokeWidth);
      if (object.kind() == ObjectKind::roundedRect) h.number(static_cast<const RoundedRect&>(object).cornerRadius);
      break;
    }
    case ObjectKind::spinner:
      if (static_cast<const Spinner&>(object).isAnimating()) animated = true;
      break;
    case ObjectKind::webView: {
      const auto& view = static_cast<const WebView&>(object);
      h.text(view.url());
      // The request count makes a reload of the same URL show up as a change.
      h.integer(static_cast<std::uint64_t>(view.requestCount()) * 2 + (view.hasBackground ? 1 : 0));
      break;
    }
    case ObjectKind::group:
    case ObjectKind::scrollView:
      break;
  }
  if (object.kind() == ObjectKind::group || object.kind() == ObjectKind::scrollView) {
    const auto& group = static_cast<const Group&>(object);
    // Scrolling moves the children without touching their own x and y, so the offset has to be
    // hashed here.
    const Point offset = group.childOffset();
    h.number(offset.x);
    h.number(offset.y);
    h.integer(group.anchorChildren ? 1 : 0);
    if (group.clip) {
      for (double v : {group.clip->xMin, group.clip->yMin, group.clip->xMax, group.clip->yMax}) h.number(v);
    }
    // The count marks where a group ends, so moving its last child out to become its next sibling
    // changes the hash.
    h.integer(group.numChildren());
    for (const DisplayObjectPtr& child : group.children()) visit(*child, h, animated);
  }
}

}  // namespace

TreeSignature signatureOf(const DisplayObject& root) {
  Hasher h;
  bool animated = false;
  visit(root, h, animated);
  return TreeSignature{h.value(), animated};
}

bool RedrawWatch::needsDraw(const TreeSignature& tree, std::uint64_t extra) {
  Hasher h;
  h.integer(tree.hash);
  h.integer(extra);
  const std::uint64_t hash = h.value();
  // The new values are stored whatever the result, so each call compares with the call before it.
  // Asking twice in one frame gives false the second time unless a spinner runs, and both calls
  // are counted.
  const bool draw = tree.animated || hash != lastHash_ || changes_ != lastChanges_;
  lastHash_ = hash;
  lastChanges_ = changes_;
  ++(draw ? drawn_ : skipped_);
  return draw;
}

}  // namespace velmora::engine
