#include "server/http/worker_pool.h"

#include <chrono>

namespace velmora::server {

WorkerPool::WorkerPool(std::size_t workers, std::size_t queueLimit) : queueLimit_(queueLimit == 0 ? 1 : queueLimit) {
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::trySubmit(Job job) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= queueLimit_) return false;
    queue_.push_back(std::move(job));
    depth_.store(queue_.size(), std::memory_order_relaxed);
    // A spinning worker takes the job; a sleeper is woken only when none is looking. Waking is the
    // expensive part (a system call here, another on the sleeper's side, and a core to switch).
    wake = sleeping_ > 0 && spinning_.load() == 0;
  }
  // Only a sleeping worker needs the system call; a busy one takes the job when it looks next.
  if (wake) wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto &t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

namespace {
// How long an idle worker keeps looking before it sleeps, and how many look at once: more would
// only take cores from the I/O threads.
constexpr std::chrono::microseconds kSpin{50};
constexpr std::size_t kMaxSpinning = 8;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
}  // namespace

void WorkerPool::loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      if (stopping_) return;
      if (spinning_.load() < kMaxSpinning) {
        ++spinning_;
        lock.unlock();
        auto until = std::chrono::steady_clock::now() + kSpin;
        // Yielding, not pausing: on a busy machine the core goes to whoever needs it meanwhile.
        for (int i = 1; depth_.load(std::memory_order_relaxed) == 0; ++i) {
          if (i % 16 == 0) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() >= until) break;
          } else {
            relax();
          }
        }
        lock.lock();
        --spinning_;
      }
      if (queue_.empty() && !stopping_) {
        ++sleeping_;
        wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        --sleeping_;
      }
      continue;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    depth_.store(queue_.size(), std::memory_order_relaxed);
    // More waiting and nobody looking: a sleeper takes the next, so that a slow job holds up no other.
    bool more = !queue_.empty() && sleeping_ > 0 && spinning_.load() == 0;
    lock.unlock();
    if (more) wake_.notify_one();
    try {
      job();
    } catch (...) {
      // A job answers its own errors; nothing may end a worker.
    }
    job = nullptr;  // whatever the job holds goes before the next wait
    lock.lock();
  }
}

}  // namespace velmora::server
