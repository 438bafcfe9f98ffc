// An in-process velmora-server on an ephemeral loopback port, backed by a fresh SQLite file or the
// shared PostgreSQL test cluster, with a virtual clock and helpers that post the game's own bodies.
#pragma once

#include "server/http/http_server.h"
#include "server/store/store.h"
#include "tests/server/game_body.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace velmora::server::test {

enum class Backend { sqlite, postgres };

std::string backendName(Backend b);
inline void PrintTo(Backend b, std::ostream *os) { *os << backendName(b); }

struct Reply {
  int status = 0;
  nlohmann::json body;  // null when the answer was not JSON
  std::string contentType;
  std::string raw;
};

struct Player {
  std::string uid;
  std::string token;
};

/// A database URL for `backend`: a new SQLite file under `scratchDir`, or the shared cluster.
std::string databaseUrl(Backend backend, const std::string &scratchDir);

/// Changes to a test server before it starts: its options (limits, timeouts, workers) and routes of
/// the test's own.
struct TestServerSetup {
  std::function<void(ServerOptions &)> options;
  std::function<void(HttpServer &)> routes;
  std::function<void(GameConfig &)> config{};  // changes to the built-in configuration
  std::string databaseUrl{};                   // empty: the backend's own (a fresh SQLite file, the shared cluster)
};

class TestServer {
 public:
  /// `accessLog`: where the server writes its access log ("off" for none).
  explicit TestServer(Backend backend, GameConfig config = GameConfig::defaults(), std::size_t threads = 16,
                      std::string accessLog = "off");
  TestServer(Backend backend, const TestServerSetup &setup);
  ~TestServer();

  Reply post(const std::string &path, const Fields &fields) const;
  Reply postRaw(const std::string &path, const std::string &body, const std::string &contentType) const;
  Reply get(const std::string &path) const;

  Player registerPlayer() const;
  /// uid + token first, then `more`, as the game's callers put them.
  Fields withSession(const Player &p, Fields more = {}) const;

  int port() const { return port_; }
  HttpServer &http() { return *server_; }
  const std::string &publicBase() const { return server_->publicBase(); }
  Store &store() { return *store_; }
  void advanceClock(std::int64_t seconds) { now_ += seconds; }

 private:
  void start(Backend backend, GameConfig config, ServerOptions options, const std::function<void(HttpServer &)> &routes,
             const std::string &databaseUrl = {});

  std::string scratch_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::atomic<std::int64_t> now_{1'767'225'600};  // 2026-01-01 00:00 UTC
  int port_ = 0;
};

/// A scratch folder removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velmora::server::test
