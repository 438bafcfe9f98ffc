// Web views in the browser build: each view is a real <iframe> of the page, laid over the canvas
// where the view stands in the tree and moved, scaled and faded with it every frame. The pages come
// from the game server's own origin, so the page script of the shell (pre.js) can watch their links:
// a tap on a link is handed back here and reported to the view (`WebView::followLink`) with the
// link's absolute URL, exactly as the desktop's litehtml layer does; the browser itself never
// follows it. Touches on a view go to the iframe, not to the canvas, as on a phone.
#include "web_view_layer.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::engine::sdl {
namespace {

struct Frame {
  std::weak_ptr<WebView> view;
  int requests = -1;
  int version = -1;
};

// One layer lives in a page; the iframes are named by the view's serial number.
std::map<int, Frame>& frames() {
  static std::map<int, Frame> all;
  return all;
}

}  // namespace

class HtmlPage {};

WebViewLayer::WebViewLayer() = default;

WebViewLayer::~WebViewLayer() { clear(); }

void WebViewLayer::attach(SDL_Renderer* renderer, FontSet* fonts, Http* http) {
  renderer_ = renderer;
  fonts_ = fonts;
  http_ = http;
}

void WebViewLayer::update(const std::vector<std::shared_ptr<WebView>>& views) {
  for (const auto& view : views) {
    Frame& frame = frames()[view->serial()];
    frame.view = view;
    // A new page for the frame: only once the engine has it, so a load error never shows.
    if (view->pageState() == WebView::PageState::loaded &&
        (frame.requests != view->requestCount() || frame.version != view->pageVersion())) {
      frame.requests = view->requestCount();
      frame.version = view->pageVersion();
      EM_ASM({ if (Module.velmoraFrameLoad) Module.velmoraFrameLoad($0, UTF8ToString($1), $2); }, view->serial(),
             view->url().c_str(), view->hasBackground ? 1 : 0);
    }
  }
}

void WebViewLayer::paint(const std::vector<PaintedWebView>& views, double) {
  EM_ASM({ if (Module.velmoraFramesBegin) Module.velmoraFramesBegin(); });
  for (const auto& pv : views) {
    auto view = pv.view.lock();
    if (!view || view->width <= 0 || view->height <= 0) continue;
    if (view->pageState() != WebView::PageState::loaded) continue;
    const Bounds box = view->localBox();
    const Point topLeft = pv.world.apply(Point{box.xMin, box.yMin});
    const double scaleX = std::hypot(pv.world.a, pv.world.b);
    const double scaleY = std::hypot(pv.world.c, pv.world.d);
    // Output pixels of the canvas; the page script turns them into the canvas's CSS pixels.
    EM_ASM({ if (Module.velmoraFramePlace) Module.velmoraFramePlace($0, $1, $2, $3, $4, $5, $6, $7); }, view->serial(),
           topLeft.x, topLeft.y, box.xMax - box.xMin, box.yMax - box.yMin, scaleX, scaleY,
           std::clamp(pv.alpha, 0.0, 1.0));
  }
  EM_ASM({ if (Module.velmoraFramesEnd) Module.velmoraFramesEnd(); });
}

bool WebViewLayer::touch(const Group&, TouchPhase, Point, int) { return false; }

void WebViewLayer::removed(const WebView& view) {
  frames().erase(view.serial());
  EM_ASM({ if (Module.velmoraFrameRemove) Module.velmoraFrameRemove($0); }, view.serial());
}

void WebViewLayer::clear() {
  for (const auto& [serial, frame] : frames()) {
    EM_ASM({ if (Module.velmoraFrameRemove) Module.velmoraFrameRemove($0); }, serial);
  }
  frames().clear();
}

bool WebViewLayer::changed(const std::vector<std::shared_ptr<WebView>>& views) const {
  for (const auto& view : views) {
    auto it = frames().find(view->serial());
    if (it == frames().end() || it->second.version != view->pageVersion()) return true;
  }
  return false;
}

void WebViewLayer::setOnScreen(const std::vector<PaintedWebView>&) {}

const HtmlPage* WebViewLayer::page(const WebView&) const { return nullptr; }

}  // namespace velmora::engine::sdl

/// A link tapped in the iframe of view `serial` (the page script calls it with the absolute URL).
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_webview_link(int serial, const char* url) {
  auto& all = velmora::engine::sdl::frames();
  auto it = all.find(serial);
  if (it == all.end() || !url) return;
  if (auto view = it->second.view.lock()) view->followLink(url);
}
