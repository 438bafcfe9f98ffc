/*
 * Keeps one small display tree per web view, repaints it at the view's current place each frame
 * and records a hit box as it goes. Touches are tested against the boxes of the latest paint, so a
 * view takes none before it has been painted. A removed view is dropped from the cached trees, the
 * held fingers and the boxes alike.
 */
#include "web_view_stand_in.h"

#include <algorithm>

#include "tree_painter.h"

namespace velmora::engine::sdl {

WebViewStandIn::Panel& WebViewStandIn::panelFor(const WebView& view) {
  Panel& p = panels_[&view];
  // The map is keyed by address, so an expired weak pointer reveals an entry left by a destroyed
  // view whose address a new one now has.
  const bool stale = p.view.expired() || p.url != view.url() || p.w != view.width || p.h != view.height ||
                     p.background != view.hasBackground;
  if (!stale && p.tree) return p;
  p = Panel{std::static_pointer_cast<const WebView>(view.shared_from_this()), view.url(), view.width, view.height,
            view.hasBackground, std::make_shared<Group>()};
  if (view.hasBackground) {
    auto bg = std::make_shared<Rect>();
    bg->anchorX = 0;
    bg->anchorY = 0;
    bg->width = view.width;
    bg->height = view.height;
    bg->fill = Color{255, 255, 255, 255};
    bg->stroke = Color{200, 200, 205, 255};
    bg->strokeWidth = 2;
    p.tree->insert(bg);
  }
  const double wrap = std::max(view.width - 40, 40.0);
  // A view 400 high starts its text at 140; one 100 high would give -10, so 10 is used.
  double y = std::max(view.height / 2 - 60, 10.0);
  auto line = [&](const std::string& s, std::string_view font, double size, Color c) {
    auto t = std::make_shared<Text>(&measurer_);
    t->setFont(std::string(font), size);
    t->setWrapWidth(wrap);
    t->align = TextAlign::center;
    t->setText(s);
    t->anchorX = 0.5;
    t->anchorY = 0;
    t->x = view.width / 2;
    t->y = y;
    t->fill = c;
    // The height is measured with the font and wrap width set above, so long text pushes the next
    // line down.
    y += t->height + 12;
    p.tree->insert(t);
  };
  line("网页", systemFontBold, 28, Color{40, 40, 45, 255});
  line(view.url().empty() ? "（空白页）" : view.url(), systemFont, 20, Color{110, 110, 115, 255});
  if (!view.url().empty()) line("点击在浏览器中打开", systemFont, 24, Color{0, 122, 255, 255});
  return p;
}

void WebViewStandIn::paint(TreePainter& painter, const std::vector<PaintedWebView>& views,
                           const Transform& contentFromOutput, double outputScale, double timeMs) {
  hits_.clear();
  for (const auto& pv : views) {
    auto view = pv.view.lock();
    if (!view) continue;
    Panel& panel = panelFor(*view);
    const Bounds box = view->localBox();
    panel.tree->x = box.xMin;
    panel.tree->y = box.yMin;
    panel.tree->alpha = pv.alpha;
    painter.paint(*panel.tree, pv.world, outputScale, timeMs);
    // Inverting the view-to-content transform lets a touch be tested against the unrotated local
    // box.
    hits_.push_back({pv.view, (contentFromOutput * pv.world).inverse(), box});
  }
}

const WebView* WebViewStandIn::hitAt(Point content) const {
  // Views painted later lie on top, so the search runs backwards.
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    auto view = it->view.lock();
    if (view && it->box.contains(it->localFromContent.apply(content))) return view.get();
  }
  return nullptr;
}

bool WebViewStandIn::touch(TouchPhase phase, Point content, int id) {
  if (phase == TouchPhase::began) {
    const WebView* view = hitAt(content);
    if (!view) return false;
    down_[id] = view;
    return true;
  }
  auto it = down_.find(id);
  if (it == down_.end()) return false;
  const WebView* view = it->second;
  // The finger is forgotten before the URL opens; `view` was copied out because erasing
  // invalidates `it`.
  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) down_.erase(it);
  if (phase == TouchPhase::ended && hitAt(content) == view) {
    auto p = panels_.find(view);
    // The weak pointer is checked before the raw `view` is dereferenced.
    if (p != panels_.end() && !p->second.view.expired() && !view->url().empty()) open_(view->url());
  }
  return true;
}

void WebViewStandIn::removed(const WebView& view) {
  panels_.erase(&view);
  for (auto it = down_.begin(); it != down_.end();) {
    it = it->second == &view ? down_.erase(it) : std::next(it);
  }
  std::erase_if(hits_, [&](const Hit& h) { return h.view.expired() || h.view.lock().get() == &view; });
}

}  // namespace velmora::engine::sdl
