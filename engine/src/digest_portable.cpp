// SHA-1 and SHA-256 in plain C++ for the browser build, which has no OpenSSL. The desktop build
// compiles it too, so its tests hold it to OpenSSL's answers.
#include "velmora/engine/digest.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora::engine {
namespace {

// `n` must stay within 1..31: a shift by 32, which 0 would cause, is undefined for a 32-bit value.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Both digests pad the same way: 0x80, zeros, then the bit length as a 64-bit big-endian number,
// and read 64-byte blocks of big-endian words.
template <class Compress>
void forEachBlock(std::string_view data, Compress compress) {
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // The full blocks are read in place, without a copy; for 130 bytes `whole` is 128 and 2 bytes go
  // to the tail.
  std::size_t whole = data.size() / 64 * 64;
  for (std::size_t at = 0; at < whole; at += 64) compress(reinterpret_cast<const unsigned char*>(data.data() + at));
  unsigned char tail[128] = {};
  const std::size_t rest = data.size() - whole;
  std::memcpy(tail, data.data() + whole, rest);
  tail[rest] = 0x80;
  // The marker byte and the 8 length bytes must fit behind the rest. With 55 bytes left they just
  // fill 64; with 56 they need 65, so the padding runs into a second block.
  const std::size_t tailLen = rest + 1 + 8 <= 64 ? 64 : 128;
  // Writes the length backwards from the last byte, lowest byte first, which makes it big-endian.
  // For 3 bytes of data `bits` is 24 and only the very last byte is non-zero.
  for (int i = 0; i < 8; ++i) tail[tailLen - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  compress(tail);
  if (tailLen == 128) compress(tail + 64);
}

std::uint32_t wordAt(const unsigned char* p) {
  // Each byte is widened to unsigned 32 bits before the shift; as a plain int, a byte of 0x80 or
  // more shifted by 24 would reach the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

template <std::size_t N>
std::string hex(const std::array<std::uint32_t, N>& words) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(N * 8);
  for (std::uint32_t w : words) {
    // Goes from the top four bits down and so keeps leading zeros: each word gives exactly 8
    // digits, 40 for SHA-1 and 64 for SHA-256.
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(digits[(w >> shift) & 15]);
  }
  return text;
}

}  // namespace

std::string portableSha1Hex(std::string_view data) {
  std::array<std::uint32_t, 5> h{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  // `h` is captured by reference because it carries the state from one block to the next; the
  // blocks must come in order.
  forEachBlock(data, [&h](const unsigned char* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = wordAt(block + 4 * i);
    // Stretches the 16 words of the block to 80. The rotation by 1 is part of SHA-1; without it
    // the result would be another digest.
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d), k = 0x5A827999u;
      } else if (i < 40) {
        f = b ^ c ^ d, k = 0x6ED9EBA1u;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d, k = 0xCA62C1D6u;
      }
      // The sums here and below wrap modulo 2^32, as the standard requires; unsigned arithmetic
      // guarantees it.
      const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
      // The order matters: each variable takes its neighbour's old value before that one is
      // overwritten, and `t` was computed from the old `a` and `e`.
      e = d, d = c, c = rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  });
  return hex(h);
}

std::string portableSha256Hex(std::string_view data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::array<std::uint32_t, 8> h{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  forEachBlock(data, [&h](const unsigned char* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = wordAt(block + 4 * i);
    // Stretches 16 words to 64. Both mixes end in a plain shift, not a rotation, unlike the ones
    // in the rounds below.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = hh + s1 + ch + k[i] + w[i];
      const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = s0 + maj;
      // Shifts from the last variable back, so `e` still reads the old `d` and `a` is replaced
      // last.
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  });
  return hex(h);
}

#ifdef __EMSCRIPTEN__
// Only the browser build takes the public names from here; elsewhere they would clash with the
// OpenSSL definitions at link time.
std::string sha1Hex(std::string_view data) { return portableSha1Hex(data); }
std::string sha256Hex(std::string_view data) { return portableSha256Hex(data); }
#endif

}  // namespace velmora::engine
