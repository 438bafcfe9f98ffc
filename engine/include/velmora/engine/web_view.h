#pragma once
/// \file
/// Native web views: a rectangle of the screen showing a web page, placed in the display tree so
/// it moves, scales and fades with its group. The backend shows the page; navigation is reported
/// back through `notify`, which runs the URL listeners on the event thread.

#include <functional>
#include <string>
#include <vector>

#include "velmora/engine/display.h"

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
  WebView() : DisplayObject(ObjectKind::webView) {}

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

 protected:
  void markRemoved() override;

 private:
  friend class Display;
  Backend* backend_ = nullptr;
  std::string url_{};
  int requests_ = 0;
  bool stopped_ = false;
  ListenerList<UrlRequestEvent> listeners_;
};

}  // namespace velmora::engine
