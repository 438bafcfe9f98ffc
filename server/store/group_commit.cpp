/*
 * Callers queue a pointer to a job on their own stack and sleep; the writer thread takes up to
 * kMaxBatch jobs, runs them on the one connection in queue order, and wakes each caller with its
 * result or error.
 */
#include "server/store/group_commit.h"

#include <vector>

namespace velmora::server {

GroupCommit::GroupCommit(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), writer_([this] { loop(); }) {}

GroupCommit::~GroupCommit() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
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
      // Checking the queue and not `stopping_` lets jobs queued before the destructor still run.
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
        c.script("SAVEPOINT job");
        try {
          (*job->body)(c);
          c.script("RELEASE job");
        } catch (...) {
          job->error = std::current_exception();
          // If this fails too, for instance because SQLite already ended the whole transaction,
          // the exception reaches the outer handler and fails every job in the batch.
          c.script("ROLLBACK TO job");
          c.script("RELEASE job");
        }
      }
      c.commit();
    } catch (...) {
      c.rollback();
      for (Job *job : batch) job->error = std::current_exception();
    }
    // The job must not be touched after its release, since its caller may return and destroy it.
    for (Job *job : batch) job->done.release();
    batch.clear();
  }
}

}  // namespace velmora::server
