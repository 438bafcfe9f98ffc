/*
 * Finds the pixel size of a PNG or JPEG from its leading bytes, without decoding the image. The
 * bytes are tried as PNG first and then as JPEG; anything else, or data cut off too early, gives
 * nullopt.
 */
#include "velmora/engine/image_info.h"

#include <fstream>
#include <string>

namespace velmora::engine {
namespace {

// The cast stops bytes of 0x80 and above from turning negative where char is signed.
unsigned byteAt(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
unsigned be16(std::string_view b, std::size_t i) { return byteAt(b, i) << 8 | byteAt(b, i + 1); }
std::uint32_t be32(std::string_view b, std::size_t i) {
  return static_cast<std::uint32_t>(be16(b, i)) << 16 | be16(b, i + 2);
}

std::optional<ImageSize> pngSize(std::string_view b) {
  static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  // IHDR must be the first chunk; its width and height end at byte 24, so the length check covers
  // the reads below.
  if (b.size() < 24 || b.substr(0, 8) != signature || b.substr(12, 4) != "IHDR") return std::nullopt;
  const std::uint32_t w = be32(b, 16), h = be32(b, 20);
  // The upper limit also makes the casts to int lossless.
  if (w == 0 || h == 0 || w > 1u << 24 || h > 1u << 24) return std::nullopt;
  return ImageSize{static_cast<int>(w), static_cast<int>(h)};
}

// Walks from segment to segment until a frame header appears.
std::optional<ImageSize> jpegSize(std::string_view b) {
  if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return std::nullopt;
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (byteAt(b, i) != 0xFF) return std::nullopt;
    const unsigned marker = byteAt(b, i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
    const unsigned len = be16(b, i + 2);
    if (len < 2) return std::nullopt;
    // These three codes lie in the frame header range but mark other segments.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // The width's last byte is at i + 8.
      if (i + 9 > b.size()) return std::nullopt;
      const unsigned h = be16(b, i + 5), w = be16(b, i + 7);
      if (w == 0 || h == 0) return std::nullopt;
      return ImageSize{static_cast<int>(w), static_cast<int>(h)};
    }
    // The length counts its own two bytes but not the marker: from i = 2, a length of 16 leads to
    // 20.
    i += 2 + len;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> parseImageSize(std::string_view bytes) {
  if (auto png = pngSize(bytes)) return png;
  return jpegSize(bytes);
}

std::optional<ImageSize> readImageSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Frame headers follow EXIF/ICC segments, which can be large; 256 KiB covers real files.
  std::string head(256 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Shorter files leave only the bytes actually read.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return parseImageSize(head);
}

}  // namespace velmora::engine
