// PostgreSQL connections for the store over libpq, statements prepared once per connection.
#pragma once

#include "server/store/connection.h"

#include <memory>
#include <string>

namespace velmora::server {

/// Opens a connection to a libpq connection string or postgresql:// URI. Throws StoreError.
std::unique_ptr<Connection> connectPostgres(const std::string &conninfo);

}  // namespace velmora::server
