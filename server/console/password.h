// The operator's password, kept only as a slow salted hash (Argon2id through libsodium), so that a
// copy of the database does not hand out the console.
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

/// The hash to store: libsodium's self-describing text (algorithm, cost, salt and hash).
/// Throws std::runtime_error when the library cannot start or is out of memory.
std::string hashPassword(std::string_view password);
/// True when `password` is the one `hash` was made from; false for a damaged hash too.
bool verifyPassword(std::string_view hash, std::string_view password);

}  // namespace velmora::server
