// A private PostgreSQL cluster for the tests: initdb in a temporary folder (as the unprivileged
// "postgres" user when we run as root, since initdb refuses root), listening on 127.0.0.1 on a free
// port with a private socket folder, stopped with "pg_ctl -m fast stop". The machine's own cluster is
// never touched. Missing PostgreSQL binaries are an error, never a silent skip.
#pragma once

#include <string>

namespace velmora::server::test {

class PostgresCluster {
 public:
  /// initdb + start + CREATE DATABASE velmora. Tests run with fsync off; a `durable` cluster (for the
  /// benchmark) keeps PostgreSQL's defaults. Throws std::runtime_error saying what failed.
  explicit PostgresCluster(bool durable = false);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster &) = delete;
  PostgresCluster &operator=(const PostgresCluster &) = delete;

  /// postgresql:// URI of the database "velmora".
  const std::string &url() const { return url_; }
  const std::string &dir() const { return dir_; }
  void stop();
  /// Starts a stopped cluster again, on the same port with the same data.
  void start();

 private:
  std::string dir_;
  std::string url_;
  bool running_ = false;
  int port_ = 0;
  bool durable_ = false;
};

/// The URL of the cluster the tests share: the one the ctest fixture started (its URL is in the file
/// named by VELMORA_TEST_PG_STATE), else one started for this process and stopped at its exit.
std::string sharedPostgresUrl();

}  // namespace velmora::server::test
