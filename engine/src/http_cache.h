// The answers the desktop's HTTP keeps, as a web view keeps them: a GET answer that names its
// freshness (`Cache-Control: max-age`) or carries an `ETag` is stored by URL; a request for that URL
// is answered from the store while the answer is fresh, and revalidated with `If-None-Match` once
// it is not (a 304 brings the stored answer back, fresh again). Without it every web view that is
// made again — an ad slot on each screen change, after each house ad — downloads its page again.
// The browser build needs none of this: the browser's own cache serves its fetches.
//
// Event thread only: `lookup` when a request starts, `complete` when its answer is delivered.
#pragma once

#include "velmora/engine/http.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora::engine {

class HttpCache {
 public:
  /// At most `maxBytes` of stored bodies; the least recently used go first.
  explicit HttpCache(std::size_t maxBytes = 8u << 20) : maxBytes_(maxBytes) {}

  /// Milliseconds on the clock freshness is measured with (the engine's frame time). Without one,
  /// nothing is ever fresh and every stored answer is revalidated.
  void setClock(std::function<double()> nowMs) { nowMs_ = std::move(nowMs); }

  /// A fresh stored answer for the request (its handle left for the caller to set), or nullopt:
  /// then the request goes out, carrying `If-None-Match` when a stale answer with a tag is stored,
  /// and `complete` must see its answer under `id`.
  std::optional<HttpResponse> lookup(HttpRequest& request, std::uint64_t id);
  /// The answer of a request `lookup` let through: stored when it may be, and a 304 to our tag
  /// turned into the stored answer (status 200). Ids lookup did not note are left alone.
  void complete(std::uint64_t id, HttpResponse& answer);
  /// The request was cancelled: its answer never comes.
  void forget(std::uint64_t id) { pending_.erase(id); }

  std::size_t storedBytes() const { return bytes_; }
  std::size_t entries() const { return entries_.size(); }

 private:
  struct Entry {
    std::string url;
    int status = 200;
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string etag;
    double freshUntilMs = 0;
  };
  struct Pending {
    std::string url;
    /// The stale answer asked about, kept with the request: a 304 still has it to hand back when
    /// the store let it go meanwhile.
    std::optional<Entry> stale{};
  };
  using Lru = std::list<Entry>;

  double now() const { return nowMs_ ? nowMs_() : 0; }
  void store(const std::string& url, const HttpResponse& answer);
  void drop(const std::string& url);
  void touch(Lru::iterator it) { lru_.splice(lru_.begin(), lru_, it); }

  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::function<double()> nowMs_{};
  Lru lru_;  // most recently used first
  std::unordered_map<std::string, Lru::iterator> entries_;
  std::unordered_map<std::uint64_t, Pending> pending_;
};

/// The freshness an answer's headers give it, in seconds: `max-age` of `Cache-Control`, 0 for
/// `no-cache`, nullopt when it must not be stored (`no-store`, `Vary: *`) or names neither a
/// freshness nor a tag.
std::optional<double> cacheLifetimeSeconds(const std::multimap<std::string, std::string>& headers);

}  // namespace velmora::engine
