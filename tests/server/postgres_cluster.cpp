#include "tests/server/postgres_cluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace velmora::server::test {
namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads back. The
// socket is closed before returning because PostgreSQL has to bind the same number itself.
int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    if (s >= 0) close(s);
    throw std::runtime_error("cannot find a free loopback port");
  }
  int port = ntohs(addr.sin_port);
  close(s);
  return port;
}

// Runs a PostgreSQL tool, as the postgres user when we are root. Every argument is our own path or
// number, never outside input.
void runTool(const std::string &command, const std::string &what) {
  std::string asUser = geteuid() == 0 ? "runuser -u postgres -- " : "";
  if (std::system((asUser + command).c_str()) != 0) throw std::runtime_error("postgresql test cluster: " + what + " failed: " + command);
}

}  // namespace

PostgresCluster::PostgresCluster(bool durable) {
  if (!std::filesystem::exists(kBin + "initdb") || !std::filesystem::exists(kBin + "pg_ctl")) {
    throw std::runtime_error("PostgreSQL 15 server binaries are missing in " + kBin +
                             " (install the 'postgresql' package: scripts/setup.sh)");
  }
  char pattern[] = "/tmp/velmora-pg-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a temporary folder for PostgreSQL");
  dir_ = pattern;
  if (geteuid() == 0 && std::system(("chown postgres: " + dir_).c_str()) != 0) {
    throw std::runtime_error("cannot hand " + dir_ + " to the postgres user");
  }
  runTool(kBin + "initdb -D " + dir_ + "/data -U postgres -A trust -E UTF8" + (durable ? "" : " --no-sync") + " >" + dir_ + "/initdb.log 2>&1",
          "initdb");
  port_ = freePort();
  durable_ = durable;
  start();
  std::string admin = "postgresql://postgres@127.0.0.1:" + std::to_string(port_);
  runTool(kBin + "psql -q -d " + admin + "/postgres -c 'CREATE DATABASE velmora' >/dev/null", "create database");
  url_ = admin + "/velmora";
}

void PostgresCluster::start() {
  if (running_) return;
  runTool(kBin + "pg_ctl -D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o \"-k " + dir_ + " -p " +
              std::to_string(port_) +
              " -c listen_addresses=127.0.0.1 -c max_connections=400" + (durable_ ? " -c shared_buffers=256MB" : " -c fsync=off -c shared_buffers=32MB") + "\" start >/dev/null",
          "start");
  running_ = true;
}

void PostgresCluster::stop() {
  if (!running_) return;
  // Cleared before pg_ctl runs, so a second call returns at once whatever the first one achieved.
  running_ = false;
  std::string asUser = geteuid() == 0 ? "runuser -u postgres -- " : "";
  [[maybe_unused]] int rc = std::system((asUser + kBin + "pg_ctl -D " + dir_ + "/data -m fast -w stop >/dev/null 2>&1").c_str());
}

PostgresCluster::~PostgresCluster() {
  stop();
  std::error_code ec;
  // The error_code overload reports a failure instead of throwing, which matters inside a
  // destructor.
  std::filesystem::remove_all(dir_, ec);
}

std::string sharedPostgresUrl() {
  static std::mutex mutex;
  static std::unique_ptr<PostgresCluster> own;
  // Held through the creation below, so threads that ask at the same moment get one cluster
  // between them.
  std::lock_guard lock(mutex);
  if (const char *state = std::getenv("VELMORA_TEST_PG_STATE")) {
    std::ifstream in(state);
    std::string url;
    if (in >> url && !url.empty()) return url;
    throw std::runtime_error(std::string("the PostgreSQL test fixture did not start: no URL in ") + state);
  }
  if (!own) {
    own = std::make_unique<PostgresCluster>();
    std::atexit([] { own.reset(); });
  }
  return own->url();
}

}  // namespace velmora::server::test
