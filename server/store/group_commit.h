// Group commit for SQLite: one writer thread runs the write transactions that are waiting together
// inside one database transaction, each in its own savepoint, and answers them all after the single
// COMMIT (one fsync with synchronous=FULL). A use is acknowledged only once it is on disk, yet the
// disk's fsync rate no longer caps the rate of uses. PostgreSQL does the same by itself.
#pragma once

#include "server/store/connection.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace velmora::server {

class GroupCommit {
 public:
  /// Most transactions in one commit.
  static constexpr std::size_t kMaxBatch = 512;

  explicit GroupCommit(std::unique_ptr<Connection> connection);
  ~GroupCommit();
  GroupCommit(const GroupCommit &) = delete;
  GroupCommit &operator=(const GroupCommit &) = delete;

  /// Runs `body` in the next batch and returns once that batch is committed. An exception from
  /// `body` rolls back its savepoint only and is rethrown here; a failed COMMIT fails the batch.
  void run(const std::function<void(Connection &)> &body);

 private:
  // Each waiter sleeps on its own semaphore, so a commit wakes exactly the requests it answers.
  struct Job {
    const std::function<void(Connection &)> *body;
    std::exception_ptr error;
    std::binary_semaphore done{0};
  };
  void loop();

  std::unique_ptr<Connection> connection_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job *> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace velmora::server
