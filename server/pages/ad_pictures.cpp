/*
 * Turns the PNG bytes compiled into the server into data URLs and hands them out by name, from a
 * table filled on the first lookup.
 */
#include "server/pages/ad_pictures.h"

#include <map>
#include <mutex>

namespace velmora::server {
namespace {

// Three bytes become four digits, and a short last group is padded with '='. The single byte 0x4D
// gives v = 0x4D0000, digits 19 and 16, and so "TQ==".
std::string base64(const unsigned char *data, std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    unsigned v = static_cast<unsigned>(data[i]) << 16;
    if (i + 1 < size) v |= static_cast<unsigned>(data[i + 1]) << 8;
    if (i + 2 < size) v |= data[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[v & 63] : '=';
  }
  return out;
}

}  // namespace

const std::string &adPictureDataUrl(std::string_view name) {
  // Built once, then only read by every worker.
  static const std::map<std::string, std::string, std::less<>> urls = [] {
    std::map<std::string, std::string, std::less<>> m;
    for (const EmbeddedPicture &p : embeddedAdPictures()) m[p.name] = "data:image/png;base64," + base64(p.png, p.size);
    return m;
  }();
  // The function returns a reference, so the empty answer has to outlive the call too.
  static const std::string none;
  auto it = urls.find(name);
  return it == urls.end() ? none : it->second;
}

}  // namespace velmora::server
