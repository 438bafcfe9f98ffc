// Secrets of the wire: session tokens and deal tokens are random hex, only the SHA-256 of a session
// token is stored, and comparisons of stored digests run in constant time.
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

/// `bytes` random bytes from the system's CSPRNG as lower-case hex. Throws if the generator fails.
std::string randomHex(std::size_t bytes);

/// Lower-case hex SHA-256 of `data`.
std::string sha256Hex(std::string_view data);

/// Equality that does not reveal where two strings differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

/// True when `token` matches the stored hex digest of a session token.
bool tokenMatches(std::string_view token, std::string_view storedHash);

}  // namespace velmora::server
