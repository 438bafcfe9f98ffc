#include "velmora/engine/web_view.h"

#include <algorithm>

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
  if (!listener) fatal("ERROR : not found listener!");
  static ListenerId next = 1;
  listeners_.emplace_back(next, std::move(listener));
  return next++;
}

void WebView::removeUrlListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void WebView::notify(const UrlRequestEvent& event) {
  if (isRemoved()) return;
  std::vector<ListenerId> ids;
  for (const auto& l : listeners_) ids.push_back(l.first);
  for (ListenerId id : ids) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& l) { return l.first == id; });
    if (it == listeners_.end()) continue;
    auto fn = it->second;
    fn(event);
    if (isRemoved()) return;  // a listener closed the view
  }
}

void WebView::markRemoved() {
  DisplayObject::markRemoved();
  listeners_.clear();
  if (backend_) backend_->webViewRemoved(*this);
}

}  // namespace velmora::engine
