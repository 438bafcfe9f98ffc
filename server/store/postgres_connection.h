// PostgreSQL connections for the store over libpq, statements prepared once per connection.
#pragma once

#include "server/store/connection.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora::server {

/// Opens a connection to a libpq connection string or postgresql:// URI. Throws StoreError.
std::unique_ptr<Connection> connectPostgres(const std::string &conninfo);

/// Listens on a notification channel on a connection of its own and calls `wake` (from its own
/// thread) for every notification, and once more each time the connection has been established
/// again after it dropped (what was sent meanwhile was not heard). Stops when destroyed.
class NotificationListener {
 public:
  virtual ~NotificationListener() = default;
};
std::unique_ptr<NotificationListener> listenPostgres(const std::string &conninfo, const std::string &channel,
                                                     std::function<void()> wake);

}  // namespace velmora::server
