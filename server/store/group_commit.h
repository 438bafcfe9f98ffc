// Group commit for SQLite: one writer thread runs the write transactions that are waiting together
// inside one database transaction, each in its own savepoint, and answers them all after the single
// COMMIT (one fsync with synchronous=FULL). A use is acknowledged only once it is on disk, yet the
// disk's fsync rate no longer caps the rate of uses. PostgreSQL does the same by itself.
#pragma once

#include "server/store/connection.h"

#include <atomic>
#include <chrono>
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

  /// WAL size past which the writer restarts the log from the start (SQLite).
  static constexpr std::int64_t kDefaultWalRestartBytes = 16 << 20;

  /// `checkpointer`, when given, copies the WAL back into the database file every 200 ms on its own
  /// connection (a passive checkpoint never blocks the writer). A passive checkpoint cannot rewind
  /// the log while readers keep reading, so under steady load the file would only grow: once it
  /// passes the restart size, the writer runs a truncating checkpoint between two batches.
  GroupCommit(std::unique_ptr<Connection> connection, std::unique_ptr<Connection> checkpointer);
  ~GroupCommit();
  GroupCommit(const GroupCommit &) = delete;
  GroupCommit &operator=(const GroupCommit &) = delete;

  /// Runs `body` in the next batch and returns once that batch is committed. An exception from
  /// `body` rolls back its savepoint only and is rethrown here; a failed COMMIT fails the batch.
  void run(const std::function<void(Connection &)> &body);

  void setWalRestartBytes(std::int64_t bytes) { walRestartBytes_ = bytes; }
  /// Truncating checkpoints done so far (for the books and the tests).
  std::int64_t walRestarts() const { return walRestarts_; }

 private:
  // Each waiter sleeps on its own semaphore, so a commit wakes exactly the requests it answers.
  struct Job {
    const std::function<void(Connection &)> *body;
    std::exception_ptr error;
    std::binary_semaphore done{0};
  };
  void loop();
  void checkpointLoop();
  void restartWalIfDue(Connection &c);

  std::unique_ptr<Connection> connection_;
  std::mutex mutex_;
  std::condition_variable wake_;  // the writer's only: notify_one must reach it
  std::condition_variable tick_;  // the checkpoint thread's
  std::deque<Job *> queue_;
  bool stopping_ = false;
  std::unique_ptr<Connection> checkpointer_;
  std::int64_t pageBytes_ = 4096;
  std::atomic<std::int64_t> walRestartBytes_{kDefaultWalRestartBytes};
  std::atomic<bool> restartDue_{false};
  std::atomic<std::int64_t> walRestarts_{0};
  std::chrono::steady_clock::time_point lastRestartTry_{};
  std::thread writer_;
  std::thread checkpointThread_;
};

}  // namespace velmora::server
