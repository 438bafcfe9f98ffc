// velmora-server's HTTP side, event-driven on Boost.Beast over Boost.Asio: a few I/O threads (one per
// core by default) accept and read every connection with non-blocking I/O and per-connection timers,
// and database work runs on a bounded pool of worker threads, so that neither thousands of idle
// keep-alive players nor clients that trickle their requests hold up anyone else. Routes the base
// path to the endpoints and pages, parses the game's multipart bodies with our own parser, answers
// every error as JSON, and keeps the access log and the metrics.
#pragma once

#include "server/http/connection_settings.h"
#include "server/http/form.h"
#include "server/http/request.h"
#include "server/rules/endpoints.h"
#include "server/rules/game_config.h"
#include "server/store/store.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace velmora::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::string basePath = "/side/velmora/";
  std::string publicUrl;  // scheme://host[:port]; empty: http://host:port of the listen address
  std::size_t threads = 0;          // I/O threads; 0: one per core
  std::size_t workers = 64;         // threads for database work
  std::size_t queueLimit = 4096;    // requests waiting for a worker; beyond it 503 with Retry-After
  std::size_t maxConnections = 50'000;  // beyond it new connections are closed at once
  std::string accessLog = "-";
  ConnectionSettings connection;  // request limits and timeouts
  std::string webRoot;  // the browser build's folder, served under basePath + "play/"; empty: none
  std::string configSource = "built-in";  // where the game configuration came from, for the console
  /// The operator console's chart library (Debian's libjs-chart.js).
  std::string chartScript = "/usr/share/javascript/chart.js/chart.min.js";
};

/// How an endpoint that answers later gives its answer: once, from any thread. Calls after the first
/// are ignored; dropping every copy unanswered answers 500.
class EndpointCompletion {
 public:
  struct Context;
  EndpointCompletion(Completion done, std::shared_ptr<const Context> context);

  void operator()(Answer answer) const;
  /// An error answer, as a RequestError thrown by a handler gives: {"result":"error","reason":...}.
  void fail(int status, const std::string &reason) const;
  bool pending() const { return done_.pending(); }

 private:
  Completion done_;
  std::shared_ptr<const Context> context_;
};

class HttpServer {
 public:
  HttpServer(ServerOptions options, GameConfig config, Store &store, Endpoints::Clock clock = {});
  ~HttpServer();

  /// Binds the listen address and returns the port. Throws std::runtime_error.
  int bind();
  /// Serves until stop(); requests in flight finish (within the stop grace) before it returns.
  void run();
  /// Any thread, any time: stops accepting, closes idle and half-received connections at once.
  void stop();
  /// Absolute URL of the base path, such as "http://127.0.0.1:8080/side/velmora/"; valid after bind().
  const std::string &publicBase() const;

  // More routes, added before run(). Paths are absolute ("/side/velmora/play/"), matched after
  // percent-decoding; a route for GET serves HEAD too. Built-in routes keep their paths.

  /// One method on one path.
  void route(std::string method, std::string path, Handler handler, RouteOptions options = {});
  /// One method on every path that starts with `prefix` (a folder of files, say); the longest
  /// prefix wins, exact routes win over prefixes. The handler sees the whole path.
  void routePrefix(std::string method, std::string prefix, Handler handler, RouteOptions options = {});

  using EndpointHandler = std::function<void(const Form &form, EndpointCompletion done)>;
  /// A game endpoint that answers later, such as a long-poll: POST {base}{path} with the game's
  /// multipart body, checked as every endpoint's. `handler` runs on a database worker and must not
  /// wait there: it hands `done` to whatever answers (another thread, a timer) and returns. The
  /// connection waits up to `allowance` (its other timers stand still meanwhile) and then answers 503.
  void endpoint(std::string path, EndpointHandler handler, std::chrono::milliseconds allowance);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Seconds since the epoch from the system clock.
std::int64_t systemClock();

}  // namespace velmora::server
