// velmora-server: flags and environment into settings, the store opened (and migrated), the HTTP
// server bound and run until SIGTERM or SIGINT, which lets requests in flight finish and closes the
// idle and half-received connections at once.
#include "admin_command.h"
#include "command_line.h"
#include "push_command.h"
#include "server/http/http_server.h"
#include "server/rules/game_config.h"
#include "server/store/store.h"

#include <nlohmann/json.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

using velmora::server::GameConfig;
using velmora::server::HttpServer;
using velmora::server::ServerOptions;
using velmora::server::Store;

constexpr const char *kUsage = R"(usage: velmora-server [options]

  --listen HOST:PORT   address to serve on (VELMORA_LISTEN, default 127.0.0.1:8080; port 0 = any free port)
  --db URL             sqlite:PATH or postgresql://... (VELMORA_DB, default sqlite:velmora.db)
  --config FILE        JSON game rules, ads, texts and offers (VELMORA_CONFIG, default built in)
  --public-url URL     scheme://host[:port] that players reach (VELMORA_PUBLIC_URL, default http://HOST:PORT)
  --base-path PATH     path prefix of every endpoint (VELMORA_BASE_PATH, default /side/velmora/)
  --threads N          I/O threads that serve every connection (VELMORA_THREADS, default one per core)
  --workers N          threads for database work (VELMORA_WORKERS, default 64)
  --queue-limit N      requests waiting for a worker before 503 (VELMORA_QUEUE_LIMIT, default 4096)
  --max-connections N  open connections; beyond it new ones are closed at once (VELMORA_MAX_CONNECTIONS, default 50000)
  --db-pool N          database connections (VELMORA_DB_POOL, default 2 per core + 2)
  --access-log FILE    JSON access log, "-" for stderr, "off" for none (VELMORA_ACCESS_LOG, default -)
  --drain-idle-ms N    on SIGTERM, idle keep-alive connections stay open N ms for a last request that a
                       load balancer may send on them (VELMORA_DRAIN_IDLE_MS, default 0: closed at once)
  --web-root DIR       the browser build (build/web-dist), served at BASE-PATH play/ (VELMORA_WEB_ROOT)
  --help               this text

velmora-server push --message TEXT [--data JSON] [--tag KEY=VALUE | --device ID] [--db URL]
                     sends a message through the push service (velmora-server push --help)
velmora-server admin set-password | remove-password [--db URL]
                     turns the operator console at BASE-PATH admin/ on or off (velmora-server admin --help)

SIGTERM or SIGINT stops the server after the requests in flight. GET /healthz and GET /metrics report on it.
)";

struct Settings {
  std::string listen = "127.0.0.1:8080";
  std::string db = "sqlite:velmora.db";
  std::string config;
  std::string poolSize;  // empty: sized for the cores
  ServerOptions server;
  std::string threads;  // empty: one per core
  std::string workers = "64";
  std::string queueLimit = "4096";
  std::string maxConnections = "50000";
  std::string drainIdleMs = "0";
};

// Never returns, so callers can use a value straight after the check that would have ended up
// here.
[[noreturn]] void usageError(const std::string &message) {
  std::cerr << "velmora-server: " << message << "\n(see velmora-server --help)\n";
  std::exit(2);
}

// The whole text must be a number from 1 to 1000000: "12x" stops at the x and is refused, and an
// overflowing number comes back from strtol as an extreme value outside the range. The message
// names the flag even when the value came from the environment.
std::size_t positive(const std::string &flag, const std::string &value) {
  char *end = nullptr;
  long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || n <= 0 || n > 1000000) usageError(flag + " wants a positive number, got '" + value + "'");
  return static_cast<std::size_t>(n);
}

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080" gives host
// "::1", without its brackets, and port 8080. A missing host, as in ":8080", is refused.
void splitListen(const std::string &listen, ServerOptions &out) {
  std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) usageError("--listen wants HOST:PORT, got '" + listen + "'");
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string port = listen.substr(colon + 1);
  char *end = nullptr;
  long n = std::strtol(port.c_str(), &end, 10);
  // The empty check matters here: strtol reads "" as 0, which is a valid port, so "localhost:"
  // would otherwise pass as a request for any free port.
  if (port.empty() || *end != '\0' || n < 0 || n > 65535) usageError("--listen port must be 0-65535, got '" + port + "'");
  out.host = host;
  out.port = static_cast<int>(n);
}

Settings readSettings(int argc, char **argv) {
  Settings s;
  auto env = [](const char *name, std::string &target) {
    if (const char *v = std::getenv(name); v && *v) target = v;
  };
  env("VELMORA_LISTEN", s.listen);
  env("VELMORA_DB", s.db);
  env("VELMORA_CONFIG", s.config);
  env("VELMORA_PUBLIC_URL", s.server.publicUrl);
  env("VELMORA_BASE_PATH", s.server.basePath);
  env("VELMORA_THREADS", s.threads);
  env("VELMORA_WORKERS", s.workers);
  env("VELMORA_QUEUE_LIMIT", s.queueLimit);
  env("VELMORA_MAX_CONNECTIONS", s.maxConnections);
  env("VELMORA_DB_POOL", s.poolSize);
  env("VELMORA_ACCESS_LOG", s.server.accessLog);
  env("VELMORA_WEB_ROOT", s.server.webRoot);
  env("VELMORA_DRAIN_IDLE_MS", s.drainIdleMs);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    std::string value;
    if (!velmora::server::flagValue(argc, argv, i, arg, value)) usageError(arg + " wants a value");
    if (arg == "--listen") s.listen = value;
    else if (arg == "--db") s.db = value;
    else if (arg == "--config") s.config = value;
    else if (arg == "--public-url") s.server.publicUrl = value;
    else if (arg == "--base-path") s.server.basePath = value;
    else if (arg == "--threads") s.threads = value;
    else if (arg == "--workers") s.workers = value;
    else if (arg == "--queue-limit") s.queueLimit = value;
    else if (arg == "--max-connections") s.maxConnections = value;
    else if (arg == "--db-pool") s.poolSize = value;
    else if (arg == "--access-log") s.server.accessLog = value;
    else if (arg == "--web-root") s.server.webRoot = value;
    else if (arg == "--drain-idle-ms") s.drainIdleMs = value;
    else usageError("unknown option " + arg);
  }
  if (!s.config.empty()) s.server.configSource = s.config;
  splitListen(s.listen, s.server);
  s.server.threads = s.threads.empty() ? 0 : positive("--threads", s.threads);
  s.server.workers = positive("--workers", s.workers);
  s.server.queueLimit = positive("--queue-limit", s.queueLimit);
  s.server.maxConnections = positive("--max-connections", s.maxConnections);
  if (s.drainIdleMs != "0") {
    // Within the stop's 5 s: the handlers' grace runs beside it.
    std::size_t ms = positive("--drain-idle-ms", s.drainIdleMs);
    if (ms > 3000) usageError("--drain-idle-ms is at most 3000, got '" + s.drainIdleMs + "'");
    s.server.connection.stopIdle = std::chrono::milliseconds(ms);
  }
  if (std::error_code ec; !s.server.webRoot.empty() && !std::filesystem::is_directory(s.server.webRoot, ec)) {
    usageError("--web-root: '" + s.server.webRoot + "' is not a folder (build it with scripts/web.sh)");
  }
  return s;
}


}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "push") return velmora::server::pushCommand(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "admin") return velmora::server::adminCommand(argc, argv);
  Settings settings = readSettings(argc, argv);

  // Block the stop signals before any thread starts, so that only the waiting thread receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Every connection is a descriptor: allow as many as the system lets this process have.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  try {
    GameConfig config = GameConfig::fromFile(settings.config);
    // PostgreSQL does best with about two connections per core busy at once; SQLite's readers alike.
    std::size_t pool = settings.poolSize.empty() ? 2 * std::max(1u, std::thread::hardware_concurrency()) + 2
                                                 : positive("--db-pool", settings.poolSize);
    auto store = Store::open(settings.db, pool);
    HttpServer server(settings.server, std::move(config), *store);
    int port = server.bind();

    std::thread waiter([&server, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      std::cerr << R"({"event":"stopping","signal":)" << signal << "}" << std::endl;
      server.stop();
    });
    waiter.detach();

    std::cerr << R"({"event":"listening","address":")" << settings.server.host << ":" << port << R"(","base":")"
              << server.publicBase() << R"(","db":")" << (store->dialect() == velmora::server::Dialect::sqlite ? "sqlite" : "postgresql")
              << "\"}" << std::endl;
    server.run();
    std::cerr << R"({"event":"stopped"})" << std::endl;
    return 0;
  } catch (const std::exception &e) {
    std::cerr << "velmora-server: " << e.what() << '\n';
    return 1;
  }
}
