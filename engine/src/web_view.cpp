/*
 * Keeps the address, page text and load state of web views and fetches their pages over HTTP.
 * request() only stores the URL and raises a counter; WebPages::update compares that counter with
 * the one it last handled, cancels the outdated load and starts a new one. The answer arrives in
 * finish(), which ends in a loaded event or in failLoad(). Listeners may close the view or ask for
 * another page while an event is handled, so removal and the counter are checked again afterwards.
 */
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

WebView::WebView() : DisplayObject(ObjectKind::webView) {
  static int made = 0;
  serial_ = ++made;
}

void WebView::request(std::string url) {
  url_ = std::move(url);
  // Counting requests instead of comparing URLs lets the same address be loaded again.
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

namespace velmora::engine {

void WebView::followLink(const std::string& url) {
  if (isRemoved()) return;
  const int before = requests_;
  notify(UrlRequestEvent{url, UrlRequestType::link, 0, {}});
  // A listener that called request() has raised the counter; its page wins over the link.
  if (isRemoved() || requests_ != before) return;
  // An anchor of the page on show scrolls at most; anything else is a new page in the view.
  if (url.find('#') != std::string::npos && withoutFragment(url) == withoutFragment(url_)) return;
  // A link to the page on show that has no '#' also gets here and loads it again.
  request(url);
}

void WebView::failLoad(const std::string& url, int errorCode, std::string message) {
  if (isRemoved()) return;
  pageState_ = PageState::failed;
  // Code 0 is what the link and loaded events carry, so a failure without a code is reported as
  // httpNoConnection.
  notify(UrlRequestEvent{url, UrlRequestType::other, errorCode == 0 ? httpNoConnection : errorCode, std::move(message)});
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

namespace {

// Drops "." and ".." segments of an absolute path.
std::string tidyPath(const std::string& path) {
  // Splits at '/', so a leading slash gives an empty first part: "/a/b/../c" becomes "", "a", "c"
  // and joins to "/a/c".
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    const bool last = i + 1 == parts.size();
    if (p == ".") {
      if (last) out.emplace_back();
    } else if (p == "..") {
      // The first part stays, so ".." cannot climb above the root: "/../x" gives "/x".
      if (out.size() > 1) out.pop_back();
      // A path ending in ".." names a directory and keeps its closing slash: "/a/b/.." gives
      // "/a/".
      if (last) out.emplace_back();
    } else {
      out.push_back(p);
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "/" : "") + out[i];
  return joined.empty() || joined[0] != '/' ? "/" + joined : joined;
}

}  // namespace

// Tests the forms of `ref` from the most complete to the least. With a base path of /docs/a/b?x=1,
// the reference ../c?y=2 is joined to /docs/a/ and comes out as /docs/c?y=2. A base without "://"
// cannot be built on, so `ref` is returned unchanged.
std::string resolveUrl(const std::string& base, const std::string& ref) {
  const auto colon = ref.find(':');
  const auto slash = ref.find('/');
  // A colon before the first slash marks a scheme, as in "mailto:"; in "a/b:c" it is part of a
  // relative path.
  if (colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash)) return ref;
  const auto schemeEnd = base.find("://");
  if (schemeEnd == std::string::npos) return ref;
  if (ref.empty()) return withoutFragment(base);
  const auto pathStart = base.find('/', schemeEnd + 3);
  const std::string origin = base.substr(0, pathStart);
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = withoutFragment(path);
  // A reference starting with "//" brings its own host and takes only the scheme and colon from
  // the base.
  if (ref.rfind("//", 0) == 0) return base.substr(0, schemeEnd + 1) + ref;
  if (ref[0] == '#') return withoutFragment(base) + ref;
  const std::string pathOnly = path.substr(0, path.find('?'));
  if (ref[0] == '?') return origin + pathOnly + ref;
  // The query and fragment of `ref` stay as they are; only its path part is tidied.
  const auto tail = ref.find_first_of("?#");
  const std::string refPath = ref.substr(0, tail);
  const std::string rest = tail == std::string::npos ? "" : ref.substr(tail);
  if (ref[0] == '/') return origin + tidyPath(refPath) + rest;
  const std::string dir = pathOnly.substr(0, pathOnly.rfind('/') + 1);
  return origin + tidyPath(dir + refPath) + rest;
}

namespace {

// "%41" becomes 'A' (4 * 16 + 1 = 65). A '%' without two hex digits after it is kept as it is, so
// "100%" comes through unchanged.
std::string percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The answer callbacks capture `this`, so requests still under way are cancelled before the object
// goes.
WebPages::~WebPages() {
  for (auto& [key, load] : loads_) {
    if (load.handle) http_.cancel(load.handle);
  }
}

void WebPages::update(const std::vector<std::shared_ptr<WebView>>& views) {
  // Entries are keyed by the view's raw address, which a later view may be given again; those of
  // freed views go first, so that a new view does not inherit an old count.
  for (auto it = loads_.begin(); it != loads_.end();) {
    if (it->second.view.expired()) {
      if (it->second.handle) http_.cancel(it->second.handle);
      it = loads_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& view : views) {
    if (view->isRemoved()) {
      if (auto it = loads_.find(view.get()); it != loads_.end()) {
        if (it->second.handle) http_.cancel(it->second.handle);
        loads_.erase(it);
      }
      continue;
    }
    Load& load = loads_[view.get()];
    if (load.request == view->requestCount()) continue;
    if (load.handle) http_.cancel(load.handle);
    // The count is recorded before any listener runs, so a request() made during the event below
    // differs from it and is picked up by the next update.
    load = Load{view, view->requestCount(), {}};
    const std::string url = view->url();
    // The data prefix is 15 characters long and the document starts right after it. The other two
    // cases are shorter than that and give an empty page.
    if (url.empty() || url == "about:blank" || url.rfind("data:text/html,", 0) == 0) {
      // Pages given whole: blank, or a percent-encoded document in the URL itself.
      view->page_ = url.size() > 15 ? percentDecode(url.substr(15)) : std::string();
      view->pageState_ = WebView::PageState::loaded;
      ++view->pageVersion_;
      view->notify(UrlRequestEvent{url, UrlRequestType::loaded, 0, {}});
      continue;
    }
    view->pageState_ = WebView::PageState::loading;
    // The callback holds only the address, as a key for the lookup, so a pending load does not
    // keep its view alive.
    const WebView* key = view.get();
    const int request = load.request;
    load.handle = http_.request(HttpRequest{.method = "GET", .url = url, .timeoutMs = timeoutMs, .maxBodyBytes = maxPageBytes},
                                [this, key, request](const HttpResponse& answer) { finish(key, request, answer); });
  }
}

void WebPages::finish(const WebView* key, int request, const HttpResponse& answer) {
  auto it = loads_.find(key);
  // Drops an answer whose view is gone or has asked for another page since.
  if (it == loads_.end() || it->second.request != request) return;
  it->second.handle = {};
  auto view = it->second.view.lock();
  if (!view || view->isRemoved()) return;
  const std::string url = view->url();
  // Only status 200 replaces the page. For any other answer page_ and pageVersion_ stay as they
  // were, and failLoad() reports the status.
  if (answer.status == 200) {
    view->page_ = answer.body;
    view->pageState_ = WebView::PageState::loaded;
    ++view->pageVersion_;
    view->notify(UrlRequestEvent{url, UrlRequestType::loaded, 0, {}});
    return;
  }
  std::string message = answer.isError() ? (answer.errorMessage.empty() ? "no connection" : answer.errorMessage)
                                         : "HTTP " + std::to_string(answer.status);
  view->failLoad(url, answer.status, std::move(message));
}

}  // namespace velmora::engine
