/*
 * Computes SHA-1 and SHA-256 through OpenSSL and returns them as lowercase hex; both go through
 * one helper that differs only in the algorithm it is given.
 */
#include "velmora/engine/digest.h"

#include <openssl/evp.h>

#include <memory>

#include "velmora/engine/fatal.h"

namespace velmora::engine {
namespace {

std::string hexDigest(const EVP_MD* md, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The steps run in this order and stop at the first failure, so a null context never reaches
  // OpenSSL.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) {
    fatal("digest: OpenSSL could not compute the digest");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: byte 0xAF becomes "af".
    text.push_back(hex[out[i] >> 4]);
    text.push_back(hex[out[i] & 15]);
  }
  return text;
}

}  // namespace

std::string sha1Hex(std::string_view data) { return hexDigest(EVP_sha1(), data); }
std::string sha256Hex(std::string_view data) { return hexDigest(EVP_sha256(), data); }

}  // namespace velmora::engine
