#pragma once
/// \file
/// Message digests as lower-case hexadecimal text (OpenSSL EVP underneath).

#include <string>
#include <string_view>

namespace velmora::engine {

std::string sha1Hex(std::string_view data);
std::string sha256Hex(std::string_view data);

}  // namespace velmora::engine
