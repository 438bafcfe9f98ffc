#include "velmora/engine/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "velmora/engine/fatal.h"
#include "velmora/engine/storage.h"
#include "http_cache.h"
#include "http_download.h"

namespace velmora::engine {
namespace {

// One request together with the memory libcurl points into while it runs: the error buffer, the
// header list and the request body are not copied by it. A Transfer must therefore keep its
// address until the easy handle is gone, which is why it is held by unique_ptr.
struct Transfer {
  std::uint64_t id = 0;
  HttpRequest request;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  HttpResponse response;
  bool tooLarge = false;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    // The handle goes first, as it still refers to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
  }
};

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  // Checked before appending, so the stored body never exceeds the limit: with maxBodyBytes 1000
  // and 900 bytes stored, a chunk of 200 is refused whole.
  if (t->response.body.size() + len > t->request.maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->response.body.append(data, len);
  return len;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();  // a new response (after a redirect or 100 Continue)
    return len;
  }
  const auto colon = line.find(':');
  // The blank line that ends the header block has no colon and is skipped here.
  if (colon == std::string_view::npos) return len;
  std::string name(line.substr(0, colon));
  // Header names are case-insensitive, so they are stored in lower case: "Content-Type:
  // text/html\r\n" becomes content-type with the value text/html.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  t->response.headers.emplace(std::move(name), std::string(value));
  return len;
}

void setUp(Transfer& t) {
  CURL* e = curl_easy_init();
  if (!e) fatal("http: curl_easy_init failed");
  t.easy = e;
  const HttpRequest& r = t.request;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1, r.timeoutMs)));
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Only web URLs: a server answer must not steer us to file:// or other schemes.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // An answer that says up front it is too long is refused before its body is read.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  for (const auto& [name, value] : r.headers) {
    t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
  }
  t.headerList = curl_slist_append(t.headerList, "Expect:");  // no 100-continue round trip
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
  std::string method = r.method;
  std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
  if (method == "GET" && r.body.empty()) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
  }
}

void finish(Transfer& t, CURLcode result) {
  HttpResponse& out = t.response;
  if (result == CURLE_OK) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    out.status = static_cast<int>(code);
  } else {
    out.status = result == CURLE_OPERATION_TIMEDOUT ? httpTimedOut : httpNoConnection;
    if (result == CURLE_FILESIZE_EXCEEDED) t.tooLarge = true;
    out.errorMessage = t.tooLarge ? "answer larger than " + std::to_string(t.request.maxBodyBytes) + " bytes"
                       : t.error[0]  ? std::string(t.error)
                                     : std::string(curl_easy_strerror(result));
    out.body.clear();
  }
  storeDownload(t.request, out);
}

}  // namespace

struct Http::Impl {
  std::mutex mutex;
  std::condition_variable completed;
  std::deque<std::unique_ptr<Transfer>> toAdd;
  std::vector<std::uint64_t> toCancel;
  std::deque<HttpResponse> done;
  bool stopping = false;
  CURLM* multi = nullptr;
  std::thread worker;
  // Event-thread side only.
  std::unordered_map<std::uint64_t, HttpListener> listeners;
  std::vector<std::uint64_t> background;  // ids among `listeners` that inFlight leaves out
  std::uint64_t nextId = 1;
  HttpCache cache;

  // The worker's loop: take over the queued work, let libcurl progress, collect what finished,
  // then sleep until there is something to do.
  void run() {
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active;
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> adds;
      std::vector<std::uint64_t> cancels;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        // Swapping keeps the lock short, so the event thread does not wait for curl set-up or
        // network work.
        adds.swap(toAdd);
        cancels.swap(toCancel);
      }
      // Additions come before cancellations: a request made and cancelled between two rounds is in
      // both lists, and the cancel must find it in active.
      for (auto& t : adds) {
        setUp(*t);
        curl_multi_add_handle(multi, t->easy);
        active[t->id] = std::move(t);
      }
      for (std::uint64_t id : cancels) {
        if (auto it = active.find(id); it != active.end()) {
          curl_multi_remove_handle(multi, it->second->easy);
          active.erase(it);
        }
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        // Copied now, because removing the handle from the multi handle invalidates msg.
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(multi, t->easy);
        // Done without the lock, since it may write a whole download to disk.
        finish(*t, result);
        {
          std::lock_guard lock(mutex);
          done.push_back(std::move(t->response));
        }
        completed.notify_all();
        active.erase(t->id);
      }
      // Sleeps for at most a second, or until a socket is ready or a wakeup arrives. A wakeup sent
      // before this call is remembered by libcurl and makes it return at once, so work queued in
      // between is not left waiting.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Easy handles must leave the multi handle before the Transfers in active are destroyed on
    // return.
    for (auto& [id, t] : active) curl_multi_remove_handle(multi, t->easy);
  }
};

Http::Http() : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->multi = curl_multi_init();
  if (!impl_->multi) fatal("http: curl_multi_init failed");
  // As browsers do: a burst of requests shares a few connections per host instead of opening
  // dozens at once (which overflows small listen backlogs and costs a SYN retry second).
  curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  // Started last, because the worker uses the multi handle straight away.
  impl_->worker = std::thread([this] { impl_->run(); });
}

Http::~Http() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  // The worker must have ended before the multi handle it uses is cleaned up. Requests still in
  // toAdd never got an easy handle, and responses left in done are dropped without a call to their
  // listeners.
  impl_->worker.join();
  impl_->toAdd.clear();
  curl_multi_cleanup(impl_->multi);
}

HttpHandle Http::request(HttpRequest request, HttpListener listener) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->nextId++;
  t->request = std::move(request);
  t->response.handle = HttpHandle{t->id};
  const HttpHandle handle{t->id};
  impl_->listeners[t->id] = std::move(listener);
  if (t->request.background) impl_->background.push_back(t->id);
  if (std::optional<HttpResponse> kept = impl_->cache.lookup(t->request, t->id)) {
    kept->handle = handle;
    {
      std::lock_guard lock(impl_->mutex);
      impl_->done.push_back(std::move(*kept));
    }
    impl_->completed.notify_all();
    return handle;
  }
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toAdd.push_back(std::move(t));
  }
  curl_multi_wakeup(impl_->multi);
  return handle;
}

void Http::cancel(HttpHandle handle) {
  if (impl_->listeners.erase(handle.id) == 0) return;
  std::erase(impl_->background, handle.id);
  impl_->cache.forget(handle.id);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toCancel.push_back(handle.id);
  }
  curl_multi_wakeup(impl_->multi);
}

// Counts until delivery, so a finished answer still waiting in done is included.
std::size_t Http::inFlight() const { return impl_->listeners.size() - impl_->background.size(); }

std::size_t Http::deliver() {
  std::deque<HttpResponse> ready;
  {
    std::lock_guard lock(impl_->mutex);
    ready.swap(impl_->done);
  }
  std::size_t n = 0;
  for (HttpResponse& r : ready) {
    impl_->cache.complete(r.handle.id, r);
    auto it = impl_->listeners.find(r.handle.id);
    if (it == impl_->listeners.end()) continue;  // cancelled meanwhile
    HttpListener fn = std::move(it->second);
    impl_->listeners.erase(it);
    std::erase(impl_->background, r.handle.id);
    if (fn) fn(r);
    ++n;
  }
  return n;
}

void Http::setClock(std::function<double()> nowMs) { impl_->cache.setClock(std::move(nowMs)); }

// Blocks until a response is queued or the time is up, without calling listeners; deliver() must
// follow. With 0 or less it only checks. True may still lead to no call, if the queued response
// was cancelled.
bool Http::waitForCompletion(int timeoutMs) {
  std::unique_lock lock(impl_->mutex);
  return impl_->completed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                   [this] { return !impl_->done.empty(); });
}

}  // namespace velmora::engine
