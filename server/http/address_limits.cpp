#include "server/http/address_limits.h"

namespace velmora::server {
namespace {
constexpr std::int64_t kWindowSeconds = 60;
// Windows kept before old ones are swept (each is a few dozen bytes).
constexpr std::size_t kSweepAt = 100'000;
}  // namespace

std::int64_t AddressLimits::request(std::string_view endpoint, std::string_view address, std::int64_t now) {
  std::int64_t limit = 0;
  if (endpoint == "user/register.php") limit = settings_.registrationsPerMinute;
  if (endpoint == "push/register") limit = settings_.pushDevicesPerMinute;
  if (limit <= 0) return 0;
  std::string key(endpoint);
  key += ' ';
  key += address;
  std::lock_guard lock(mutex_);
  if (windows_.size() >= kSweepAt) forgetOldWindows(now);
  Window &w = windows_[key];
  if (now - w.start >= kWindowSeconds || now < w.start) w = Window{now, 0};
  if (w.count >= limit) return std::max<std::int64_t>(1, w.start + kWindowSeconds - now);
  ++w.count;
  return 0;
}

void AddressLimits::forgetOldWindows(std::int64_t now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    it = now - it->second.start >= kWindowSeconds ? windows_.erase(it) : std::next(it);
  }
}

bool AddressLimits::openConnection(const std::string &address) {
  std::lock_guard lock(mutex_);
  std::int64_t &held = connections_[address];
  if (settings_.connectionsPerAddress > 0 && held >= settings_.connectionsPerAddress) {
    if (held == 0) connections_.erase(address);
    return false;
  }
  ++held;
  return true;
}

void AddressLimits::closeConnection(const std::string &address) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(address);
  if (it == connections_.end()) return;
  if (--it->second <= 0) connections_.erase(it);
}

std::int64_t AddressLimits::connections(const std::string &address) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(address);
  return it == connections_.end() ? 0 : it->second;
}

}  // namespace velmora::server
