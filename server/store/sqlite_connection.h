// SQLite connections for the store: WAL journal, synchronous=FULL (an item is money, a committed use
// survives power loss), and one writer at a time through a process-wide lock per database file so
// that writers queue on a mutex instead of spinning in SQLite's busy handler.
#pragma once

#include "server/store/connection.h"

#include <memory>
#include <mutex>
#include <string>

namespace velmora::server {

class SqliteDatabase {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<Connection> connect();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::mutex writer_;
};

}  // namespace velmora::server
