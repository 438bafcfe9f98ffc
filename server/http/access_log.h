// One JSON line per request, written whole under a lock and flushed so a crash loses nothing.
// Carries ids, statuses and timings only: tokens and field values never reach it.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace velmora::server {

class AccessLog {
 public:
  /// "-" for stderr, "off" for nothing, else a file opened for appending. Throws on failure.
  explicit AccessLog(const std::string &target);
  ~AccessLog();
  AccessLog(const AccessLog &) = delete;
  AccessLog &operator=(const AccessLog &) = delete;

  void write(const std::string &line);

 private:
  std::FILE *file_ = nullptr;
  bool owned_ = false;
  std::mutex mutex_;
};

}  // namespace velmora::server
