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

void WebViewLayer::paint(const std::vector<PaintedWebView>& views, const Transform& contentFromOutput) {
  hits_.clear();
  if (!renderer_ || !fonts_) return;
  for (const auto& pv : views) {
    auto view = pv.view.lock();
    if (!view || view->width <= 0 || view->height <= 0) continue;
    Entry& e = entryFor(*view);
    const Bounds box = view->localBox();
    if (SDL_Texture* texture = e.page->texture()) {
      const int alpha = static_cast<int>(std::lround(std::clamp(pv.alpha, 0.0, 1.0) * 255));
      if (alpha > 0) drawTexture(renderer_, texture, pv.world, box, Color{255, 255, 255, alpha});
    }
    hits_.push_back({pv.view, (contentFromOutput * pv.world).inverse(), box});
  }
}

bool WebViewLayer::changed(const std::vector<std::shared_ptr<WebView>>& views) const {
  for (const auto& view : views) {
    if (!view->isOnStage()) continue;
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

const HtmlPage* WebViewLayer::page(const WebView& view) const {
  auto it = entries_.find(&view);
  return it == entries_.end() ? nullptr : it->second.page.get();
}

const WebView* WebViewLayer::hitAt(Point content) const {
  for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
    auto view = it->view.lock();
    if (view && view->isVisibleInTree() && it->box.contains(it->localFromContent.apply(content))) return view.get();
  }
  return nullptr;
}

bool WebViewLayer::touch(TouchPhase phase, Point content, int id) {
  if (phase == TouchPhase::began) {
    const WebView* view = hitAt(content);
    if (!view) return false;
    down_[id] = view;
    return true;
  }
  auto it = down_.find(id);
  if (it == down_.end()) return false;
  const WebView* view = it->second;
  if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) down_.erase(it);
  if (phase != TouchPhase::ended || hitAt(content) != view) return true;
  auto entry = entries_.find(view);
  if (entry == entries_.end() || !entry->second.page) return true;
  auto shared = std::const_pointer_cast<WebView>(entry->second.view.lock());
  if (!shared) return true;
  // Where the finger is on the page: the hit's inverse transform, from the box's corner.
  for (const Hit& h : hits_) {
    if (h.view.lock() != shared) continue;
    const Point local = h.localFromContent.apply(content);
    const auto link = entry->second.page->linkAt(static_cast<int>(local.x - h.box.xMin), static_cast<int>(local.y - h.box.yMin));
    if (link) shared->followLink(*link);  // may remove the view, or others
    break;
  }
  return true;
}

void WebViewLayer::clear() {
  entries_.clear();
  hits_.clear();
  down_.clear();
}

void WebViewLayer::removed(const WebView& view) {
  entries_.erase(&view);
  for (auto it = down_.begin(); it != down_.end();) {
    it = it->second == &view ? down_.erase(it) : std::next(it);
  }
  std::erase_if(hits_, [&](const Hit& h) { return h.view.expired() || h.view.lock().get() == &view; });
}

}  // namespace velmora::engine::sdl
