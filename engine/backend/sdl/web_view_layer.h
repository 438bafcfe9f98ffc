// Web views on the desktop: each view's page (fetched by the platform) is laid out by litehtml and
// kept as a texture (HtmlPage), drawn where the view stands in the tree, moved, scaled and faded
// with its group. Like a phone's native view it lies above the drawn scene and takes the touches
// that land on it: a tap on a link is reported to the view (`WebView::followLink`) with the link's
// absolute URL; what happens then is the listeners' business.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <velmora/engine/backend.h>
#include <velmora/engine/web_view.h>

struct SDL_Renderer;

namespace velmora::engine::sdl {

class FontSet;
class HtmlPage;

/// A web view met while painting, with where it stands on the output.
struct PaintedWebView {
  std::weak_ptr<const WebView> view;
  Transform world;  ///< the view's own coordinates → output pixels
  double alpha = 1;
};

class WebViewLayer {
 public:
  WebViewLayer();
  ~WebViewLayer();
  WebViewLayer(const WebViewLayer&) = delete;
  WebViewLayer& operator=(const WebViewLayer&) = delete;

  /// Set once the renderer exists; `http` fetches the pages' remote pictures.
  void attach(SDL_Renderer* renderer, FontSet* fonts, Http* http);

  /// Lays out the pages of the views on stage that changed (every frame, drawn or not), so their
  /// pictures are asked for and their links can be tapped as soon as a page is in.
  void update(const std::vector<std::shared_ptr<WebView>>& views);
  /// Draws the web views the painter met this frame; `outputScale` is the window's pixels per
  /// content unit (the pages' textures are drawn at it).
  void paint(const std::vector<PaintedWebView>& views, double outputScale);
  /// A touch at content coordinates on the tree under `stage` (hit where the views stand now,
  /// drawn or not). True when a web view took it; a tap on a link follows it.
  bool touch(const Group& stage, TouchPhase phase, Point content, int id);
  void removed(const WebView& view);
  /// Drops every page (the renderer is about to go).
  void clear();
  /// True when a view's picture will differ from the one last drawn (a page or a picture arrived,
  /// a view was resized or made): the window needs drawing again even if nothing else moved.
  /// Only views on screen count once `setOnScreen` was called: a page that is never drawn (a view
  /// parked outside the content area) stays undrawn without asking for frames.
  bool changed(const std::vector<std::shared_ptr<WebView>>& views) const;
  /// The views the last frame had inside the content area.
  void setOnScreen(const std::vector<PaintedWebView>& views);

  /// The page of a view, for tests and the benchmark (nullptr before it was painted).
  const HtmlPage* page(const WebView& view) const;

 private:
  struct Entry {
    std::weak_ptr<const WebView> view;
    std::shared_ptr<HtmlPage> page;
    int version = -1;
    double w = 0, h = 0;
    bool background = true;
  };
  Entry& entryFor(const WebView& view);
  static std::shared_ptr<const WebView> hitAt(const Group& stage, Point content);

  SDL_Renderer* renderer_ = nullptr;
  FontSet* fonts_ = nullptr;
  Http* http_ = nullptr;
  std::map<const WebView*, Entry> entries_;
  std::map<int, const WebView*> down_;
  std::optional<std::set<const WebView*>> onScreen_;
};

}  // namespace velmora::engine::sdl
