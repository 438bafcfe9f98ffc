#include "server/store/group_commit.h"

#include <chrono>
#include <vector>

namespace velmora::server {
namespace {
// Prepared once like every other statement: a batch runs them for each of its transactions.
constexpr Statement kSavepoint{990, "SAVEPOINT job"};
constexpr Statement kRelease{991, "RELEASE job"};
constexpr Statement kRollbackTo{992, "ROLLBACK TO job"};
// Both answer one row: busy flag, frames in the log, frames copied into the database file.
constexpr Statement kPassiveCheckpoint{993, "PRAGMA wal_checkpoint(PASSIVE)"};
constexpr Statement kTruncateCheckpoint{994, "PRAGMA wal_checkpoint(TRUNCATE)"};
constexpr Statement kPageSize{995, "PRAGMA page_size"};
// A truncating checkpoint waits this long at most for readers on the old log, then is tried again
// after the next batch; the writer's usual busy timeout would stall every write meanwhile.
constexpr int kRestartWaitMs = 100;
constexpr int kBusyTimeoutMs = 10000;
constexpr auto kRestartRetry = std::chrono::milliseconds(50);
}  // namespace

GroupCommit::GroupCommit(std::unique_ptr<Connection> connection, std::unique_ptr<Connection> checkpointer)
    : connection_(std::move(connection)), checkpointer_(std::move(checkpointer)) {
  if (checkpointer_) {
    // A checkpoint inside a commit would stall every request of the batch behind an fsync of the
    // database file; the checkpoint thread does it beside the writer instead. (The connection's
    // own WAL hook keeps SQLite's automatic checkpoint off; the pragma would take the hook away.)
    Rows page = checkpointer_->run(kPageSize, {});
    if (!page.empty() && !page[0].isNull(0)) pageBytes_ = page[0].integer(0);
    checkpointThread_ = std::thread([this] { checkpointLoop(); });
  }
  writer_ = std::thread([this] { loop(); });
}

GroupCommit::~GroupCommit() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  tick_.notify_all();
  writer_.join();
  if (checkpointThread_.joinable()) checkpointThread_.join();
}

void GroupCommit::checkpointLoop() {
  std::unique_lock lock(mutex_);
  while (!tick_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stopping_; })) {
    lock.unlock();
    try {
      Rows result = checkpointer_->run(kPassiveCheckpoint, {});
      if (!result.empty() && result[0].values.size() >= 2 && !result[0].isNull(1)) {
        const std::int64_t frames = result[0].integer(1);
        if (frames * pageBytes_ > walRestartBytes_) restartDue_ = true;
      }
    } catch (const StoreError &) {
      // A busy checkpoint is retried on the next round; the WAL only grows meanwhile.
    }
    lock.lock();
  }
}

void GroupCommit::run(const std::function<void(Connection &)> &body) {
  Job job{&body, nullptr};
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(&job);
  }
  wake_.notify_one();
  job.done.acquire();
  if (job.error) std::rethrow_exception(job.error);
}

void GroupCommit::loop() {
  std::vector<Job *> batch;
  while (true) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping with nothing left
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(queue_.front());
        queue_.pop_front();
      }
    }
    Connection &c = *connection_;
    try {
      c.begin(true);
      for (Job *job : batch) {
        c.run(kSavepoint, {});
        try {
          (*job->body)(c);
          c.run(kRelease, {});
        } catch (...) {
          job->error = std::current_exception();
          c.run(kRollbackTo, {});
          c.run(kRelease, {});
        }
      }
      c.commit();
    } catch (...) {
      c.rollback();
      for (Job *job : batch) job->error = std::current_exception();
    }
    for (Job *job : batch) job->done.release();
    batch.clear();
    // The log's size after this commit, from the connection; the checkpoint thread's reading is
    // the fallback for a connection that cannot tell.
    if (restartDue_ || c.walFrames() * pageBytes_ > walRestartBytes_) restartWalIfDue(c);
  }
}

// Outside any transaction, between two batches, so no write of ours is in the log's way. Readers
// on the old log are waited for briefly; the log then starts again from its beginning at size 0.
void GroupCommit::restartWalIfDue(Connection &c) {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastRestartTry_ < kRestartRetry) return;
  lastRestartTry_ = now;
  try {
    c.script("PRAGMA busy_timeout=" + std::to_string(kRestartWaitMs));
    Rows result = c.run(kTruncateCheckpoint, {});
    c.script("PRAGMA busy_timeout=" + std::to_string(kBusyTimeoutMs));
    if (!result.empty() && !result[0].isNull(0) && result[0].integer(0) == 0) {
      restartDue_ = false;
      ++walRestarts_;
    }
  } catch (const StoreError &) {
    try {
      c.script("PRAGMA busy_timeout=" + std::to_string(kBusyTimeoutMs));
    } catch (const StoreError &) {
    }
  }
}

}  // namespace velmora::server
