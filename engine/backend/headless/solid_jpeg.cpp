/*
 * Builds the JPEG in memory: markers and tables first, then the entropy-coded blocks, then the end
 * marker. Since the picture is flat, the first block of each component carries its whole level and
 * later blocks code a zero difference. BitWriter appends to the same string as the header helpers,
 * so it must be finished before the closing marker is added.
 */
#include "solid_jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::engine {
namespace {

// The standard luminance DC table (ITU T.81 Annex K); categories 0..11.
constexpr std::uint8_t dcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

struct Code {
  std::uint16_t bits = 0;
  int length = 0;
};

class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put(std::uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
      acc_ = static_cast<std::uint8_t>(acc_ << 1 | ((bits >> i) & 1));
      if (++count_ == 8) flushByte();
    }
  }
  // The end marker must start on a byte boundary; put flushes at the eighth bit and resets count_,
  // which ends the loop.
  void finish() {
    while (count_ != 0) put(1, 1);  // pad with ones
  }

 private:
  void flushByte() {
    out_.push_back(static_cast<char>(acc_));
    if (acc_ == 0xFF) out_.push_back('\0');  // byte stuffing
    acc_ = 0;
    count_ = 0;
  }
  std::string& out_;
  std::uint8_t acc_ = 0;
  int count_ = 0;
};

void put16(std::string& s, int v) {
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  s.push_back(static_cast<char>(v & 0xFF));
}

void bytes(std::string& s, std::initializer_list<int> list) {
  for (int b : list) s.push_back(static_cast<char>(b));
}

// Number of bits in the magnitude of v: 0 gives 0, 5 and -5 give 3, and -1024 gives 11, the last
// category in the table.
int category(int v) {
  int a = v < 0 ? -v : v;
  int n = 0;
  while (a) {
    ++n;
    a >>= 1;
  }
  return n;
}

}  // namespace

std::string solidJpeg(int width, int height, Color c) {
  // The frame header stores each side in 16 bits; zero and negative sizes become 1.
  width = std::max(1, std::min(width, 65535));
  height = std::max(1, std::min(height, 65535));
  const double r = c.r, g = c.g, b = c.b;
  const double ycc[3] = {0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                         128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
  int dc[3];
  // A flat 8×8 block has only a DC term: 8 × (level − 128) with an all-ones quantiser.
  for (int i = 0; i < 3; ++i) dc[i] = static_cast<int>(std::lround(8 * (std::clamp(ycc[i], 0.0, 255.0) - 128)));

  Code codes[12];
  {
    // Codes of one length count up, and the next length starts at twice the following value: 00,
    // then 010 to 110, then 1110.
    std::uint16_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
      for (int i = 0; i < dcBits[len - 1]; ++i) codes[k++] = {code++, len};
      code = static_cast<std::uint16_t>(code << 1);
    }
  }

  std::string s;
  bytes(s, {0xFF, 0xD8});
  bytes(s, {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  bytes(s, {0xFF, 0xDB, 0x00, 67, 0x00});
  s.append(64, '\x01');
  bytes(s, {0xFF, 0xC0, 0x00, 17, 8});
  put16(s, height);
  put16(s, width);
  bytes(s, {3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
  bytes(s, {0xFF, 0xC4, 0x00, 3 + 16 + 12, 0x00});
  for (std::uint8_t n : dcBits) s.push_back(static_cast<char>(n));
  for (int v = 0; v < 12; ++v) s.push_back(static_cast<char>(v));
  // AC table with the single symbol end-of-block, code "0".
  bytes(s, {0xFF, 0xC4, 0x00, 3 + 16 + 1, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
  bytes(s, {0xFF, 0xDA, 0x00, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});

  BitWriter w(s);
  // Sides round up to whole 8-pixel blocks, so 9 by 8 pixels takes 2.
  const long blocks = static_cast<long>((width + 7) / 8) * ((height + 7) / 8);
  int previous[3] = {0, 0, 0};
  for (long m = 0; m < blocks; ++m) {
    for (int comp = 0; comp < 3; ++comp) {
      const int diff = dc[comp] - previous[comp];
      previous[comp] = dc[comp];
      const int cat = category(diff);
      w.put(codes[cat].bits, codes[cat].length);
      // A negative difference is sent as diff + 2^cat - 1: -5 has category 3 and goes out as 2,
      // bits 010, while 5 goes out as 101.
      if (cat) w.put(static_cast<std::uint32_t>(diff > 0 ? diff : diff + (1 << cat) - 1), cat);
      w.put(0, 1);  // end of block
    }
  }
  w.finish();
  bytes(s, {0xFF, 0xD9});
  return s;
}

}  // namespace velmora::engine
