#pragma once
/// \file
/// Asynchronous HTTP on libcurl's multi interface, run on a worker thread. Completions are
/// queued and delivered on the event thread by `deliver()` (the frame step calls it), never on
/// the worker. A request that gets no answer (refused, unreachable, timed out) completes with a
/// status below 0; a cancelled request never completes. Plain GET answers are kept as a web view
/// keeps them (by URL, within their `Cache-Control` freshness, revalidated by `ETag`); a kept
/// answer is delivered the same way, by `deliver()`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::engine {

struct HttpHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const HttpHandle&, const HttpHandle&) = default;
};

/// Status for a request that got no HTTP answer.
inline constexpr int httpNoConnection = -1;
inline constexpr int httpTimedOut = -2;

/// The answers a game reads are small; anything past this is refused unless the request allows more.
inline constexpr std::size_t defaultMaxBodyBytes = 4u << 20;

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  int timeoutMs = 30000;
  /// Largest body accepted; a longer answer fails with httpNoConnection (one that announces its
  /// length fails before its body is read). A download that needs more says so.
  std::size_t maxBodyBytes = defaultMaxBodyBytes;
  /// Download variant: the body goes (atomically) to this file instead of `HttpResponse::body`.
  std::optional<std::filesystem::path> downloadTo{};
  /// A request that stays open by design (a long poll): `inFlight` does not count it, so a
  /// driver waiting for the network to settle does not wait for it.
  bool background = false;
};

struct HttpResponse {
  HttpHandle handle{};
  int status = 0;  ///< HTTP status, or httpNoConnection / httpTimedOut
  bool isError() const { return status < 0; }
  std::string errorMessage{};
  /// Header names in lower case.
  std::multimap<std::string, std::string> headers{};
  std::string body{};
  std::optional<std::filesystem::path> file{};  ///< download variant: where the body went
};

using HttpListener = std::function<void(const HttpResponse&)>;

class Http {
 public:
  Http();
  ~Http();
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  HttpHandle request(HttpRequest request, HttpListener listener);
  /// Drops the request; its listener is never called. Unknown handles are ignored.
  void cancel(HttpHandle handle);
  /// Requests started and not yet delivered or cancelled, background ones left out.
  std::size_t inFlight() const;
  /// Calls the listeners of finished requests (event thread). Returns how many ran.
  std::size_t deliver();
  /// Blocks (real time) until a completion is ready to deliver or `timeoutMs` passes. For
  /// drivers that wait for the network without advancing the virtual clock.
  bool waitForCompletion(int timeoutMs);
  /// The clock (ms) that kept answers' freshness is measured on: the platform's frame time, so
  /// the headless backend's virtual clock ages them too. The browser build leaves keeping
  /// answers to the browser's own cache.
  void setClock(std::function<double()> nowMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_{};
};

}  // namespace velmora::engine
