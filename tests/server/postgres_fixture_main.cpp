// ctest fixture for the PostgreSQL suites: "start STATE" starts a private cluster, writes its URL to
// STATE and leaves it running; "stop STATE" stops it. One cluster serves every test process. The
// benchmark starts a "durable" one (fsync on) the same way.
#include "tests/server/postgres_cluster.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
  using velmora::server::test::PostgresCluster;
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "durable")) {
    std::cerr << "usage: velmora_test_postgres start|stop STATE [durable]\n";
    return 2;
  }
  std::string command = argv[1], state = argv[2];
  try {
    if (command == "start") {
      auto *cluster = new PostgresCluster(argc == 4);  // kept running past exit on purpose
      std::ofstream(state) << cluster->url() << '\n' << cluster->dir() << '\n';
      std::cout << "postgresql test cluster at " << cluster->url() << '\n';
      std::_Exit(0);
    }
    if (command == "stop") {
      std::ifstream in(state);
      std::string url, dir;
      if (!(in >> url >> dir)) {
        std::cout << "no cluster recorded in " << state << '\n';
        return 0;
      }
      std::string asUser = geteuid() == 0 ? "runuser -u postgres -- " : "";
      int rc = std::system((asUser + "/usr/lib/postgresql/15/bin/pg_ctl -D " + dir + "/data -m fast -w stop").c_str());
      if (dir.rfind("/tmp/velmora-pg-", 0) == 0) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
      std::remove(state.c_str());
      return rc == 0 ? 0 : 1;
    }
  } catch (const std::exception &e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  std::cerr << "unknown command " << command << '\n';
  return 2;
}
