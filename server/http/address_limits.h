// Limits for what needs no account, per client address: registrations and push devices per
// minute, and connections held at once. Everything else is tied to a player and bounded there;
// these are what one client could otherwise repeat without end (new players, new devices with
// their tags, every connection slot). A limited request is answered 429 with Retry-After.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::server {

struct AddressLimitSettings {
  std::int64_t registrationsPerMinute = 120;  ///< user/register.php; 0: no limit
  std::int64_t pushDevicesPerMinute = 120;    ///< push/register; 0: no limit
  std::int64_t connectionsPerAddress = 4096;  ///< open at once; 0: no limit
};

class AddressLimits {
 public:
  explicit AddressLimits(AddressLimitSettings settings = {}) : settings_(settings) {}

  /// 0 when a request to `endpoint` from `address` may go on at `now` (seconds); otherwise the
  /// seconds until it may (its Retry-After). Only the limited endpoints count.
  std::int64_t request(std::string_view endpoint, std::string_view address, std::int64_t now);
  /// Takes a connection slot of the address; false when it holds its limit already.
  bool openConnection(const std::string &address);
  void closeConnection(const std::string &address);
  /// Connections the address holds now.
  std::int64_t connections(const std::string &address);

 private:
  struct Window {
    std::int64_t start = 0;
    std::int64_t count = 0;
  };
  void forgetOldWindows(std::int64_t now);

  AddressLimitSettings settings_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;  // "endpoint address"
  std::unordered_map<std::string, std::int64_t> connections_;
};

}  // namespace velmora::server
