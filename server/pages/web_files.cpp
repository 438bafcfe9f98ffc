#include "server/pages/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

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

// A regular file named directly in the root, opened without following a symbolic link: a link
// could lead anywhere (/etc/passwd) and could be made after start. The checks and the read are on
// one open file, so nothing can be swapped in between.
class RegularFile {
 public:
  explicit RegularFile(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ >= 0 && (::fstat(fd_, &stat_) != 0 || !S_ISREG(stat_.st_mode))) close();
  }
  ~RegularFile() { close(); }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  explicit operator bool() const { return fd_ >= 0; }
  std::uintmax_t size() const { return static_cast<std::uintmax_t>(stat_.st_size); }
  std::int64_t stamp() const { return std::int64_t{stat_.st_mtim.tv_sec} * 1'000'000'000 + stat_.st_mtim.tv_nsec; }
  std::optional<std::string> read() const {
    std::string body;
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0) return std::nullopt;
      if (n == 0) return body;
      body.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  struct stat stat_ {};
};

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
  if (!safeName(name) || name.ends_with(".gz")) return std::nullopt;
  const std::filesystem::path plain = root_ / std::string(name);
  const RegularFile opened(plain);
  if (!opened) return std::nullopt;
  std::optional<RegularFile> packed;
  if (acceptsGzip(acceptEncoding)) packed.emplace(plain.string() + ".gz");
  const bool gzip = packed && *packed;
  const RegularFile& chosen = gzip ? *packed : opened;

  // The tag names the file's version and its coding, so a gzip copy never answers a plain request.
  std::ostringstream tag;
  tag << '"' << std::hex << chosen.size() << '-' << chosen.stamp() << (gzip ? "-gz" : "") << '"';

  WebFile file;
  file.contentType = std::string(contentTypeFor(name));
  file.headers = {{"ETag", tag.str()}, {"Cache-Control", "no-cache"}, {"Vary", "Accept-Encoding"}};
  if (gzip) file.headers.emplace_back("Content-Encoding", "gzip");
  if (!ifNoneMatch.empty() && ifNoneMatch.find(tag.str()) != std::string_view::npos) {
    file.status = 304;
    return file;
  }
  auto body = chosen.read();
  if (!body) return std::nullopt;
  file.body = std::move(*body);
  return file;
}

}  // namespace velmora::server
