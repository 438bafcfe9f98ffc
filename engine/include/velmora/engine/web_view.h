#pragma once
/// \file
/// Native web views: a rectangle of the screen showing a web page, placed in the display tree so
/// it moves, scales and fades with its group. The platform fetches each requested page through the
/// engine's HTTP layer (`WebPages`): status 200 reports a `loaded` event and keeps the page's text,
/// anything else (another status, no connection) reports a load error. The backend shows the page;
/// a tap on a link is reported through `followLink`, which runs the URL listeners on the event
/// thread and then, unless a listener removed the view or loaded something else, loads the link in
/// the view (a link to an anchor of the page it shows loads nothing). The engine decides nothing
/// else about links: the listeners do.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmora/engine/display.h"
#include "velmora/engine/http.h"

namespace velmora::engine {

enum class UrlRequestType { link, form, history, reload, other, loaded };
std::string_view urlRequestTypeName(UrlRequestType type);

struct UrlRequestEvent {
  std::string url{};
  UrlRequestType type = UrlRequestType::other;  ///< `link` when the user followed a link
  int errorCode = 0;                            ///< non-zero when loading failed
  std::string errorMessage{};
};

class WebView : public DisplayObject {
 public:
  WebView();

  /// Numbers the views of a run from 1, for drivers that name them.
  int serial() const { return serial_; }
  /// What the view shows, for drivers and logs (the ad adapters put the slot here).
  std::string tag{};

  /// Transparent background (the page's own background shows only where it paints).
  bool hasBackground = true;
  /// Loads a URL; the backend is told on the next frame.
  void request(std::string url);
  const std::string& url() const { return url_; }
  /// Counts requests so a backend can tell a new load of the same URL.
  int requestCount() const { return requests_; }
  void stop() { stopped_ = true; }

  ListenerId addUrlListener(std::function<void(const UrlRequestEvent&)> listener);
  void removeUrlListener(ListenerId id);
  /// Runs the URL listeners (backend and headless driver call this).
  void notify(const UrlRequestEvent& event);
  /// A tap on a link to the absolute `url`: a `link` event, then the link loads in the view
  /// unless a listener removed it or loaded another page, or `url` is an anchor of this page.
  void followLink(const std::string& url);
  /// Reports a load error of `url` (the headless runner's scripted failures).
  void failLoad(const std::string& url, int errorCode, std::string message);

  enum class PageState { none, loading, loaded, failed };
  PageState pageState() const { return pageState_; }
  /// The text of the page last loaded (empty until one is).
  const std::string& page() const { return page_; }
  /// Counts finished loads, so a backend can tell a new page apart.
  int pageVersion() const { return pageVersion_; }

 protected:
  void markRemoved() override;

 private:
  friend class Display;
  friend class WebPages;
  Backend* backend_ = nullptr;
  int serial_ = 0;
  PageState pageState_ = PageState::none;
  std::string page_{};
  int pageVersion_ = 0;
  std::string url_{};
  int requests_ = 0;
  bool stopped_ = false;
  ListenerList<UrlRequestEvent> listeners_;
};

/// `url` without its "#fragment".
std::string withoutFragment(const std::string& url);
/// `ref` resolved against the absolute `base` (RFC 3986 for the forms pages use: absolute,
/// "//host/…", "/path", "#frag", "?query" and relative paths with "./" and "../").
std::string resolveUrl(const std::string& base, const std::string& ref);

/// Fetches the pages of the web views the display made; the frame step calls `update`. A
/// "data:text/html,…" URL (percent-encoded) and "about:blank" load at once, without a request.
class WebPages {
 public:
  explicit WebPages(Http& http) : http_(http) {}
  ~WebPages();
  WebPages(const WebPages&) = delete;
  WebPages& operator=(const WebPages&) = delete;

  static constexpr int timeoutMs = 15000;
  static constexpr std::size_t maxPageBytes = 2u << 20;

  /// Starts a fetch for every view whose request count moved since the last look.
  void update(const std::vector<std::shared_ptr<WebView>>& views);

 private:
  struct Load {
    std::weak_ptr<WebView> view;
    int request = 0;
    HttpHandle handle{};
  };
  void finish(const WebView* key, int request, const HttpResponse& answer);

  Http& http_;
  std::map<const WebView*, Load> loads_;
};

}  // namespace velmora::engine
