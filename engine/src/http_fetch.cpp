// The browser build's HTTP: the page's own fetch (emscripten's fetch API), asynchronous and
// without threads. Answers arrive from the browser's event loop between frames and wait in a queue
// until the frame step delivers them, exactly as the desktop's libcurl worker hands them over.
#include "velmora/engine/http.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "http_download.h"

namespace velmora::engine {
namespace {

// Headers the browser sets itself and refuses from a page ("Refused to set unsafe header"):
// it counts the body's length and owns the connection.
bool browserOwned(const std::string& name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* owned : {"content-length", "host", "connection", "keep-alive", "transfer-encoding", "expect",
                            "accept-encoding", "te", "upgrade"}) {
    if (lower == owned) return true;
  }
  return false;
}

// Keeps the URL, body and header strings alive for as long as the fetch may read them;
// headerPointers refers to the strings inside request, so request must not change once the
// pointers are taken.
struct Transfer {
  std::uint64_t id = 0;
  HttpRequest request;
  std::vector<const char*> headerPointers;
  emscripten_fetch_t* fetch = nullptr;
};

// Splits the raw header block into lines and stores each pair with a lower-case name:
// "Content-Type: text/html\r" becomes content-type and text/html. Lines without a colon are
// skipped.
void readHeaders(emscripten_fetch_t* fetch, HttpResponse& out) {
  const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
  if (length == 0) return;
  // One byte more than the reported length, for the terminating zero that the copy writes. That
  // zero stays in raw, which is why the trimming below also removes '\0'.
  std::string raw(length + 1, '\0');
  emscripten_fetch_get_response_headers(fetch, raw.data(), raw.size());
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    std::string_view line(raw.data() + at, end - at);
    // When the last line has no newline this ends up past raw.size() and stops the loop.
    at = end + 1;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\0')) value.remove_suffix(1);
    out.headers.emplace(std::move(name), std::string(value));
  }
}

}  // namespace

struct Http::Impl {
  // Fetches still under way. An entry leaves when its fetch finishes or is cancelled, while its
  // listener stays until delivery.
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;
  std::unordered_map<std::uint64_t, HttpListener> listeners;
  std::deque<HttpResponse> done;
  std::uint64_t nextId = 1;

  // Serves as both the success and the error callback, so a 404, which the fetch API reports as an
  // error, still reaches the listener with its status, headers and body.
  static void onFinished(emscripten_fetch_t* fetch) {
    auto* self = static_cast<Impl*>(fetch->userData);
    for (auto it = self->active.begin(); it != self->active.end(); ++it) {
      // The callback is given only the fetch, so its Transfer is found by comparing pointers. With
      // no match nothing is queued.
      if (it->second->fetch != fetch) continue;
      self->complete(*it->second, fetch);
      self->active.erase(it);
      break;
    }
    // Comes after complete(), which copies the headers and the body out of memory that this call
    // frees.
    emscripten_fetch_close(fetch);
  }

  // Builds the response and queues it for deliver(); the listener is not called from inside the
  // browser's callback.
  void complete(Transfer& t, emscripten_fetch_t* fetch) {
    HttpResponse out;
    out.handle = HttpHandle{t.id};
    // A fetch that never reached the server (refused, aborted, timed out) reports status 0.
    if (fetch->status == 0) {
      out.status = httpNoConnection;
      out.errorMessage = fetch->statusText[0] ? std::string(fetch->statusText) : std::string("no answer");
    } else {
      out.status = fetch->status;
      readHeaders(fetch, out);
      // An answer of exactly maxBodyBytes passes. A larger one is reported as a failure with an
      // empty body.
      if (static_cast<std::size_t>(fetch->numBytes) > t.request.maxBodyBytes) {
        out.status = httpNoConnection;
        out.errorMessage = "answer larger than " + std::to_string(t.request.maxBodyBytes) + " bytes";
      } else if (fetch->data && fetch->numBytes > 0) {
        out.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
      }
    }
    // Runs before queueing, so the listener finds the file already written or the status already
    // turned into a failure.
    storeDownload(t.request, out);
    done.push_back(std::move(out));
  }
};

Http::Http() : impl_(std::make_unique<Impl>()) {}

Http::~Http() {
  for (auto& [id, t] : impl_->active) {
    if (t->fetch) emscripten_fetch_close(t->fetch);
  }
}

HttpHandle Http::request(HttpRequest request, HttpListener listener) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->nextId++;
  t->request = std::move(request);
  const HttpHandle handle{t->id};
  impl_->listeners[t->id] = std::move(listener);

  const std::string& url = t->request.url;
  if (!(url.starts_with("http://") || url.starts_with("https://"))) {
    HttpResponse out;
    out.handle = handle;
    out.status = httpNoConnection;
    out.errorMessage = "only http and https URLs are fetched";
    impl_->done.push_back(std::move(out));
    return handle;
  }

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  const std::string method = t->request.method.empty() ? "GET" : t->request.method;
  std::strncpy(attr.requestMethod, method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(std::max(1, t->request.timeoutMs));
  for (const auto& [name, value] : t->request.headers) {
    if (browserOwned(name)) continue;
    t->headerPointers.push_back(name.c_str());
    t->headerPointers.push_back(value.c_str());
  }
  t->headerPointers.push_back(nullptr);
  attr.requestHeaders = t->headerPointers.data();
  if (!t->request.body.empty() || method != "GET") {
    attr.requestData = t->request.body.data();
    attr.requestDataSize = t->request.body.size();
  }
  attr.userData = impl_.get();
  attr.onsuccess = &Impl::onFinished;
  attr.onerror = &Impl::onFinished;
  Transfer* raw = t.get();
  impl_->active[t->id] = std::move(t);
  raw->fetch = emscripten_fetch(&attr, url.c_str());
  return handle;
}

void Http::cancel(HttpHandle handle) {
  if (impl_->listeners.erase(handle.id) == 0) return;
  // A finished request is no longer in active; its queued response is then skipped by deliver(),
  // because the listener is gone.
  if (auto it = impl_->active.find(handle.id); it != impl_->active.end()) {
    emscripten_fetch_t* fetch = it->second->fetch;
    impl_->active.erase(it);
    if (fetch) emscripten_fetch_close(fetch);  // aborts the request; no callback follows
  }
}

// Counts each request until it is delivered or cancelled, including answers that wait in done.
std::size_t Http::inFlight() const { return impl_->listeners.size(); }

std::size_t Http::deliver() {
  std::deque<HttpResponse> ready;
  // Taking the whole queue first means a response queued by a listener, such as a refused URL,
  // waits for the next call.
  ready.swap(impl_->done);
  std::size_t n = 0;
  for (HttpResponse& r : ready) {
    auto it = impl_->listeners.find(r.handle.id);
    if (it == impl_->listeners.end()) continue;  // cancelled meanwhile
    // Taken out of the table before the call, so the listener can start or cancel requests without
    // disturbing this entry.
    HttpListener fn = std::move(it->second);
    impl_->listeners.erase(it);
    if (fn) fn(r);
    ++n;
  }
  return n;
}

// The browser keeps the answers itself (its HTTP cache honours the server's Cache-Control and
// ETag), so there is nothing here to age.
void Http::setClock(std::function<double()>) {}

// The page cannot block: answers come between frames, so a driver's wait reports what is ready.
bool Http::waitForCompletion(int) { return !impl_->done.empty(); }

}  // namespace velmora::engine
