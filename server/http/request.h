// What a route handler sees and gives back: one parsed request, one answer with what the access log
// and the metrics record about it, and the completion through which a handler answers, at once or
// later from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // as sent: "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded, without the query
  std::string query;   // as sent, after '?'
  int version = 11;    // 10 or 11
  HeaderList headers;  // as sent, in order
  std::string body;    // de-chunked
  std::string remote;  // the peer's IP address

  /// The first header of that name (case-insensitive); empty when absent.
  std::string_view header(std::string_view name) const;
  /// The first query parameter of that name, percent-decoded with '+' as a space; empty when absent.
  std::string param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  HeaderList headers;  // more headers: Cache-Control, Allow, Retry-After, Content-Encoding, ...

  // For the access log and the metrics; none of them reaches the wire.
  std::string endpoint = "other";  // the metrics label
  std::string result;              // the answer's "result", when it has one
  std::string reason;              // the answer's "reason", for errors
  std::string errorKind;           // the error label; derived from the status when empty
  std::optional<std::int64_t> uid;

  /// A JSON answer: `json` is the document as written.
  static HttpResponse json(int status, std::string json);
  /// {"result":"error","reason":REASON}.
  static HttpResponse error(int status, std::string_view reason);
};

/// The way back to the connection for one request. A handler calls it once, from any thread, now or
/// later; later calls are ignored, and a completion dropped without being called answers 500.
/// Copies share the one answer. Calling it never blocks: the answer is posted to the connection.
class Completion {
 public:
  struct Target {
    virtual ~Target() = default;
    virtual void deliver(HttpResponse response) = 0;
  };

  Completion() = default;
  explicit Completion(std::shared_ptr<Target> target);

  void operator()(HttpResponse response) const;
  /// False once the answer has been given (or for a default-constructed completion).
  bool pending() const;

 private:
  struct Once;
  std::shared_ptr<Once> once_;
};

using Handler = std::function<void(const HttpRequest &request, Completion done)>;

struct RouteOptions {
  /// Runs the handler on the database worker pool (a full queue answers 503 with Retry-After);
  /// otherwise on the connection's I/O thread, where it must not block.
  bool worker = false;
  /// How long the connection waits for the answer before it gives up with 503. A long-poll sets it
  /// above its own wait; the connection's other timers do not run meanwhile.
  std::chrono::milliseconds allowance{std::chrono::seconds(30)};
  /// A worker route's answer when it needs no database, tried on the I/O thread before the request
  /// goes to the pool: nullopt sends it on. Must not block nor throw.
  std::function<std::optional<HttpResponse>(const HttpRequest &request)> fromMemory{};
  /// A worker route's answer started on the I/O thread without a worker (a read sent to the
  /// database asynchronously): true when it took the request and will call `done` (from any
  /// thread), false sends it to the pool as usual. Must not block nor throw.
  std::function<bool(const HttpRequest &request, const Completion &done)> withoutWorker{};
};

/// Percent-decodes `text`; `plusIsSpace` for query strings.
std::string percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace velmora::server
