#include "web_view_layer.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "draw_ops.h"
#include "font_set.h"
#include "web_view_page.h"

namespace velmora::engine::sdl {

WebViewLayer::WebViewLayer() = default;
WebViewLayer::~WebViewLayer() = default;

void WebViewLayer::attach(SDL_Renderer* renderer, FontSet* fonts, Http* http) {
  renderer_ = renderer;
  fonts_ = fonts;
  http_ = http;
}

// The view must be owned by a shared_ptr. A slot just made holds an empty weak_ptr, which counts
// as expired, so it is reset like one whose dead view's address has been reused. Callers pass
// views with a positive size, so the zero size of a reset entry makes it stale and the returned
// entry has a page.
WebViewLayer::Entry& WebViewLayer::entryFor(const WebView& view) {
  Entry& e = entries_[&view];
  if (e.view.expired()) e = Entry{std::static_pointer_cast<const WebView>(view.shared_from_this()), nullptr, -1, 0, 0, true};
  const bool stale = e.version != view.pageVersion() || e.w != view.width || e.h != view.height ||
                     e.background != view.hasBackground;
  if (!stale) return e;
  e.version = view.pageVersion();
  e.w = view.width;
  e.h = view.height;
  e.background = view.hasBackground;
  if (!e.page) e.page = std::make_shared<HtmlPage>(renderer_, *fonts_, http_);
  const int w = static_cast<int>(std::lround(view.width));
  const int h = static_cast<int>(std::lround(view.height));
  // Until its page is in, a view shows its ground only (white, or nothing when transparent).
  const bool shown = view.pageState() == WebView::PageState::loaded;
  e.page->load(shown ? view.page() : std::string(), view.url(), w, h, view.hasBackground);
  return e;
}

void WebViewLayer::update(const std::vector<std::shared_ptr<WebView>>& views) {
  if (!renderer_ || !fonts_) return;
  // A view that is gone without being removed (dropped with its group) frees its page too.
  std::erase_if(entries_, [](const auto& entry) { return entry.second.view.expired(); });
  for (const auto& view : views) {
    if (view->isOnStage() && view->width > 0 && view->height > 0) entryFor(*view);
  }
}

void WebViewLayer::paint(const std::vector<PaintedWebView>& views, double outputScale) {
  if (!renderer_ || !fonts_) return;
  for (const auto& pv : views) {
    auto view = pv.view.lock();
    if (!view || view->width <= 0 || view->height <= 0) continue;
    Entry& e = entryFor(*view);
    const Bounds box = view->localBox();
    e.page->setScale(outputScale);
    // Asked for even when alpha rounds to 0, so a pending redraw is still done and changed() does
    // not keep reporting it.
    if (SDL_Texture* texture = e.page->texture()) {
      const int alpha = static_cast<int>(std::lround(std::clamp(pv.alpha, 0.0, 1.0) * 255));
      if (alpha > 0) drawTexture(renderer_, texture, pv.world, box, Color{255, 255, 255, alpha});
    }
  }
}

bool WebViewLayer::changed(const std::vector<std::shared_ptr<WebView>>& views) const {
  for (const auto& view : views) {
    if (!view->isOnStage()) continue;
    if (onScreen_ && !onScreen_->contains(view.get())) continue;
    auto it = entries_.find(view.get());
    if (it == entries_.end() || it->second.view.expired()) return true;
    const Entry& e = it->second;
    if (e.version != view->pageVersion() || e.w != view->width || e.h != view->height ||
        e.background != view->hasBackground || (e.page && e.page->dirty())) {
      return true;
    }
  }
  return false;
}

void WebViewLayer::setOnScreen(const std::vector<PaintedWebView>& views) {
  onScreen_.emplace();
  for (const auto& pv : views) {
    if (auto view = pv.view.lock()) onScreen_->insert(view.get());
  }
}

const HtmlPage* WebViewLayer::page(const WebView& view) const {
  auto it = entries_.find(&view);
  return it == entries_.end() ? nullptr : it->second.page.get();
}

namespace {

// Web views in drawing order (the last one lies on top).
void collect(const Group& group, std::vector<std::shared_ptr<const WebView>>& out) {
  for (const auto& child : group.children()) {
    if (!child->isVisible) continue;
    if (child->kind() == ObjectKind::webView) out.push_back(std::static_pointer_cast<const WebView>(child));
    if (const auto* inner = dynamic_cast<const Group*>(child.get())) collect(*inner, out);
  }
}

}  // namespace

std::shared_ptr<const WebView> WebViewLayer::hitAt(const Group& stage, Point content) {
  std::vector<std::shared_ptr<const WebView>> views;
  collect(stage, views);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    const WebView& view = **it;
    if (view.width <= 0 || view.height <= 0) continue;
    // The point is taken into the view's own coordinates, so a turned or scaled view is hit by its
    // real shape.
    if (view.localBox().contains(view.worldTransform().inverse().apply(content))) return *it;
  }
  return nullptr;
}

bool WebViewLayer::touch(const Group& stage, TouchPhase phase, Point content, int id) {
  if (phase == TouchPhase::began) {
    auto view = hitAt(stage, content);
    if (!view) return false;
    down_[id] = view.get();
    return true;
  }
  auto it = down_.find(id);
  if (it == down_.end()) return false;
  // Compared by address but never dereferenced, as the view may have died since the finger went
  // down.
  const WebView* down = it->second;
  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) down_.erase(it);
  // A finger that began on a view stays taken until it lifts, even if it slides off; only lifting
  // over the same view counts as a tap.
  if (phase != TouchPhase::ended || !renderer_ || !fonts_) return true;
  auto view = hitAt(stage, content);
  if (!view || view.get() != down) return true;
  // The page as it stands (laid out now if it was never drawn), at the finger's place on it.
  std::shared_ptr<HtmlPage> page = entryFor(*view).page;
  const Bounds box = view->localBox();
  const Point local = view->worldTransform().inverse().apply(content);
  // Page coordinates start at the box's top left: with xMin = -150, a local x of -100 is page x
  // 50.
  const auto link = page->linkAt(static_cast<int>(local.x - box.xMin), static_cast<int>(local.y - box.yMin));
  if (link) std::const_pointer_cast<WebView>(view)->followLink(*link);  // may remove views
  return true;
}

void WebViewLayer::clear() {
  entries_.clear();
  down_.clear();
}

// Forgets the fingers too, so a new view at the same address cannot inherit a touch it never
// received.
void WebViewLayer::removed(const WebView& view) {
  entries_.erase(&view);
  for (auto it = down_.begin(); it != down_.end();) {
    it = it->second == &view ? down_.erase(it) : std::next(it);
  }
}

}  // namespace velmora::engine::sdl
