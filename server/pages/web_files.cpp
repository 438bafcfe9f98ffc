/*
 * Finds a file of the browser build and prepares the answer: headers with either a 304 or the
 * bytes. get() puts the name through safeName() before it touches the disk, chooses the plain or
 * the gzip copy, derives the tag from that copy and reads it only if the browser does not hold
 * that tag already. Nothing is cached here, so a replaced file counts from the next request.
 */
#include "server/pages/web_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velmora::server {
namespace {

// The test for a leading dot refuses ".." and hidden files. The characters are taken as unsigned
// because std::isalnum is undefined for negative values.
bool safeName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
}

bool acceptsGzip(std::string_view acceptEncoding) {
  // "gzip" as one of the listed codings, not refused with q=0.
  std::size_t at = 0;
  while (at <= acceptEncoding.size()) {
    std::size_t end = acceptEncoding.find(',', at);
    if (end == std::string_view::npos) end = acceptEncoding.size();
    std::string_view item = acceptEncoding.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const std::size_t semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding == "gzip") {
      if (semi == std::string_view::npos) return true;
      std::string_view q = item.substr(semi + 1);
      while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
      // The first gzip entry decides. "gzip;q=0.5" has a digit from 1 to 9 after "q=0" and is
      // accepted; "gzip;q=0.0" has none and is refused.
      return !(q.starts_with("q=0") && q.find_first_of("123456789", 2) == std::string_view::npos);
    }
    at = end + 1;
  }
  return false;
}

// An empty file gives an empty string; only one that cannot be opened gives nothing.
std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

}  // namespace

std::string_view WebFiles::contentTypeFor(std::string_view name) {
  auto ends = [&](std::string_view suffix) { return name.ends_with(suffix); };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".jpg")) return "image/jpeg";
  if (ends(".css")) return "text/css; charset=utf-8";
  // Also the answer for velmora.data, whose suffix is not in the list.
  return "application/octet-stream";
}

std::optional<WebFile> WebFiles::get(std::string_view name, std::string_view acceptEncoding,
                                     std::string_view ifNoneMatch) const {
  if (!enabled()) return std::nullopt;
  if (name.empty()) name = "index.html";
  // Compressed copies go out only under the plain name, where Content-Encoding is set for them.
  if (!safeName(name) || name.ends_with(".gz")) return std::nullopt;
  const std::filesystem::path plain = root_ / std::string(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(plain, ec)) return std::nullopt;
  std::filesystem::path chosen = plain;
  const bool gzip = acceptsGzip(acceptEncoding) && std::filesystem::is_regular_file(plain.string() + ".gz", ec);
  if (gzip) chosen = plain.string() + ".gz";

  // The tag names the file's version and its coding, so a gzip copy never answers a plain request.
  const auto size = std::filesystem::file_size(chosen, ec);
  const auto stamp = std::filesystem::last_write_time(chosen, ec).time_since_epoch().count();
  std::ostringstream tag;
  tag << '"' << std::hex << size << '-' << stamp << (gzip ? "-gz" : "") << '"';

  WebFile file;
  // Taken from the requested name and not from the chosen file, so a compressed script is still
  // labelled as a script.
  file.contentType = std::string(contentTypeFor(name));
  file.headers = {{"ETag", tag.str()}, {"Cache-Control", "no-cache"}, {"Vary", "Accept-Encoding"}};
  if (gzip) file.headers.emplace_back("Content-Encoding", "gzip");
  // A substring search also finds the tag within a list or behind the W/ of a weak tag, and the
  // quotes that belong to the tag keep it from matching part of a longer one.
  if (!ifNoneMatch.empty() && ifNoneMatch.find(tag.str()) != std::string_view::npos) {
    file.status = 304;
    return file;
  }
  auto body = readWhole(chosen);
  if (!body) return std::nullopt;
  file.body = std::move(*body);
  return file;
}

}  // namespace velmora::server
