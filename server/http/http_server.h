// velmora-server's HTTP side on cpp-httplib: routes the base path to the endpoints and pages, parses
// the game's multipart bodies with our own parser, answers every error as JSON, and keeps the access
// log and the metrics. Tuned as the library needs for throughput: TCP_NODELAY, long keep-alive, and a
// worker thread per expected keep-alive connection.
#pragma once

#include "server/rules/endpoints.h"
#include "server/rules/game_config.h"
#include "server/store/store.h"

#include <memory>
#include <string>

namespace velmora::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::string basePath = "/side/velmora/";
  std::string publicUrl;  // scheme://host[:port]; empty: http://host:port of the listen address
  std::size_t threads = 128;
  std::string accessLog = "-";
  std::string webRoot;  // the browser build's folder, served under basePath + "play/"; empty: none
};

class HttpServer {
 public:
  HttpServer(ServerOptions options, GameConfig config, Store &store, Endpoints::Clock clock = {});
  ~HttpServer();

  /// Binds the listen address and returns the port. Throws std::runtime_error.
  int bind();
  /// Serves until stop(); requests in flight finish before it returns.
  void run();
  void stop();
  /// Absolute URL of the base path, such as "http://127.0.0.1:8080/side/velmora/"; valid after bind().
  const std::string &publicBase() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Seconds since the epoch from the system clock.
std::int64_t systemClock();

}  // namespace velmora::server
