#pragma once
/// \file
/// Message digests as lower-case hexadecimal text (OpenSSL EVP underneath on the desktop, our own
/// implementation in the browser build).

#include <string>
#include <string_view>

namespace velmora::engine {

std::string sha1Hex(std::string_view data);
std::string sha256Hex(std::string_view data);

/// The browser build's own implementation; the desktop build keeps it to test it against OpenSSL.
std::string portableSha1Hex(std::string_view data);
std::string portableSha256Hex(std::string_view data);

}  // namespace velmora::engine
