// The threads that run database work for the I/O threads, so that a slow query never holds up
// accepting and reading. The queue in front of them is bounded: when it is full a job is refused at
// once (the caller answers 503) instead of waiting without bound. A worker that runs out of jobs
// looks for the next one for a few microseconds before it sleeps: under load, jobs then pass
// between threads without a system call on either side.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::server {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  WorkerPool(std::size_t workers, std::size_t queueLimit);
  /// Runs the jobs still queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  /// Queues `job`; false when the queue holds `queueLimit` jobs already or the pool is stopping.
  bool trySubmit(Job job);
  /// Jobs waiting for a worker.
  std::size_t depth() const { return depth_.load(std::memory_order_relaxed); }
  /// Runs the jobs still queued and joins the workers; refuses new jobs from then on.
  void stop();

 private:
  void loop();

  std::size_t queueLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::atomic<std::size_t> depth_{0};
  std::size_t sleeping_ = 0;             // workers asleep on wake_
  std::atomic<std::size_t> spinning_{0};  // workers looking for work before they sleep
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmora::server
