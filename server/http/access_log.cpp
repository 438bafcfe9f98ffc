/*
 * Request threads append lines to a shared buffer under a mutex, and one writer thread swaps that
 * buffer for an empty one and does the file work with the mutex released. Two counters, lines
 * queued and lines flushed, let flush() wait for exactly the lines that came before it.
 */
#include "server/http/access_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::server {

AccessLog::AccessLog(const std::string &target) {
  if (target == "off") return;
  if (target == "-" || target.empty()) {
    file_ = stderr;
  } else {
    file_ = std::fopen(target.c_str(), "a");
    if (!file_) throw std::runtime_error("cannot open access log " + target + ": " + std::strerror(errno));
    owned_ = true;
  }
  pending_.reserve(kFlushBytes * 2);
  writer_ = std::thread([this] { loop(); });
}

AccessLog::~AccessLog() {
  if (!file_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();  // the writer empties the buffer before it ends
  if (owned_) std::fclose(file_);
}

void AccessLog::write(std::string_view line) {
  if (!file_) return;
  std::unique_lock lock(mutex_);
  if (pending_.size() >= kMaxPendingBytes) {
    wake_.notify_one();
    written_.wait(lock, [&] { return pending_.size() < kMaxPendingBytes || stopping_; });
  }
  pending_.append(line);
  pending_.push_back('\n');
  ++queued_;
  // Wakes the writer only on the line that crosses the threshold: 65530 bytes plus a 10-byte line
  // and its newline make 65541, past 65536, while the next line finds the mark already passed.
  if (pending_.size() >= kFlushBytes && pending_.size() - line.size() - 1 < kFlushBytes) wake_.notify_one();
}

void AccessLog::flush() {
  if (!file_) return;
  std::unique_lock lock(mutex_);
  const std::uint64_t target = queued_;
  flushWanted_ = true;
  wake_.notify_one();
  written_.wait(lock, [&] { return flushed_ >= target; });
}

void AccessLog::loop() {
  std::string batch;
  batch.reserve(kFlushBytes * 2);
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait_for(lock, kFlushInterval,
                   [&] { return stopping_ || flushWanted_ || pending_.size() >= kFlushBytes; });
    const bool last = stopping_;
    // Cleared before the mutex is released, so a flush() arriving during the write sets it again
    // and gets a pass of its own.
    flushWanted_ = false;
    batch.swap(pending_);
    const std::uint64_t lines = queued_;
    if (batch.size() >= kMaxPendingBytes) written_.notify_all();  // held-back requests may go on
    lock.unlock();
    if (!batch.empty()) {
      std::fwrite(batch.data(), 1, batch.size(), file_);
      std::fflush(file_);
      batch.clear();
    }
    lock.lock();
    flushed_ = lines;
    written_.notify_all();
    // Lines queued during the last write get another round before the thread ends.
    if (last && pending_.empty()) return;
  }
}

}  // namespace velmora::server
