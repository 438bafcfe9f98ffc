#include "server/console/password.h"

#include <sodium.h>

#include <stdexcept>

namespace velmora::server {
namespace {

void start() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

}  // namespace

std::string hashPassword(std::string_view password) {
  start();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing the password");
  }
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  start();
  std::string text(hash);  // libsodium wants it NUL-terminated
  if (text.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

}  // namespace velmora::server
