#include "velmora/engine/web_view.h"

#include "velmora/engine/backend.h"
#include "velmora/engine/fatal.h"

namespace velmora::engine {

std::string_view urlRequestTypeName(UrlRequestType type) {
  switch (type) {
    case UrlRequestType::link: return "link";
    case UrlRequestType::form: return "form";
    case UrlRequestType::history: return "history";
    case UrlRequestType::reload: return "reload";
    case UrlRequestType::other: return "other";
    case UrlRequestType::loaded: return "loaded";
  }
  return "?";
}

void WebView::request(std::string url) {
  url_ = std::move(url);
  ++requests_;
  stopped_ = false;
}

ListenerId WebView::addUrlListener(std::function<void(const UrlRequestEvent&)> listener) {
  return listeners_.add(std::move(listener));
}

void WebView::removeUrlListener(ListenerId id) { listeners_.remove(id); }

void WebView::notify(const UrlRequestEvent& event) {
  if (isRemoved()) return;
  listeners_.dispatch(event, [this] { return isRemoved(); });  // a listener may close the view
}

void WebView::markRemoved() {
  DisplayObject::markRemoved();
  listeners_.clear();
  if (backend_) backend_->webViewRemoved(*this);
}

}  // namespace velmora::engine
