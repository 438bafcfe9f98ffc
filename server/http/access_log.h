// One JSON line per request. Lines are gathered in memory and written by a thread of the log's own
// at least once a second, when a good amount is waiting, on flush() and on destruction, so that a
// request costs no system call and no lock held across one; a crash loses at most the last second.
// Writers wait only when the disk falls far behind. Carries ids, statuses and timings only: tokens
// and field values never reach it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace velmora::server {

class AccessLog {
 public:
  /// Most time a line waits in memory.
  static constexpr std::chrono::milliseconds kFlushInterval{1000};
  /// Waiting bytes that wake the writer early, and the amount at which requests wait for it.
  static constexpr std::size_t kFlushBytes = 64 * 1024;
  static constexpr std::size_t kMaxPendingBytes = 8 * 1024 * 1024;

  /// "-" for stderr, "off" for nothing, else a file opened for appending. Throws on failure.
  explicit AccessLog(const std::string &target);
  /// Writes whatever is waiting.
  ~AccessLog();
  AccessLog(const AccessLog &) = delete;
  AccessLog &operator=(const AccessLog &) = delete;

  bool enabled() const { return file_ != nullptr; }
  /// Queues one line (without its newline).
  void write(std::string_view line);
  /// Returns once every line queued before the call is written and flushed to the file.
  void flush();

 private:
  void loop();

  std::FILE *file_ = nullptr;
  bool owned_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;     // the writer thread's
  std::condition_variable written_;  // flush() and requests held back by a full buffer
  std::string pending_;
  std::uint64_t queued_ = 0;   // lines queued so far
  std::uint64_t flushed_ = 0;  // lines of those on the file
  bool flushWanted_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace velmora::server
