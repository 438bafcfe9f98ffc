// Reads that need no worker thread: one thread of its own keeps a few PostgreSQL connections in
// libpq's pipeline mode and sends every statement handed to it at once, without waiting for the
// answers of those before; the answers come back in order and each goes to its callback. Under load
// a connection carries tens of statements at a time, so the database and this thread each wake up
// once for many requests instead of a worker sleeping and waking for every one.
#pragma once

#include "server/store/connection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::server {

class PostgresPipeline {
 public:
  /// The rows, or nullopt when the statement or the connection failed.
  using Done = std::function<void(std::optional<Rows>)>;

  /// Connects lazily (and again after a connection dropped) to `conninfo`.
  PostgresPipeline(std::string conninfo, std::size_t connections);
  ~PostgresPipeline();
  PostgresPipeline(const PostgresPipeline &) = delete;
  PostgresPipeline &operator=(const PostgresPipeline &) = delete;

  /// Queues `statement` with its parameters as text (null: SQL NULL); `done` is called exactly
  /// once, on the pipeline's thread (also with nullopt when the pipeline stops first). Never blocks.
  void run(const Statement &statement, std::vector<std::optional<std::string>> params, Done done);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::server
