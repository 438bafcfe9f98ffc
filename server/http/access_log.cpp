#include "server/http/access_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora::server {

AccessLog::AccessLog(const std::string &target) {
  if (target == "off") return;
  if (target == "-" || target.empty()) {
    file_ = stderr;
    return;
  }
  file_ = std::fopen(target.c_str(), "a");
  if (!file_) throw std::runtime_error("cannot open access log " + target + ": " + std::strerror(errno));
  owned_ = true;
}

AccessLog::~AccessLog() {
  if (owned_) std::fclose(file_);
}

void AccessLog::write(const std::string &line) {
  if (!file_) return;
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace velmora::server
