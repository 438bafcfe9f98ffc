// The browser build's files (index.html, velmora.js, velmora.wasm, velmora.data), served under the
// base path's "play/". Names are looked up in one folder only: a name with a slash, "..", or any
// character outside letters, digits, ".", "-" and "_" is not found. A precompressed "NAME.gz"
// beside a file goes to browsers that accept gzip; every answer carries an ETag so a reload
// revalidates instead of downloading the game again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

struct WebFile {
  int status = 200;  // 200, or 304 when the browser's copy is current
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // ETag, Cache-Control, Vary, Content-Encoding
};

class WebFiles {
 public:
  /// `root` empty: no browser build is served.
  explicit WebFiles(std::filesystem::path root = {}) : root_(std::move(root)) {}
  bool enabled() const { return !root_.empty(); }
  const std::filesystem::path& root() const { return root_; }

  /// `name` is the part of the path after "play/" ("" is the page). Nothing when there is no such
  /// file (the caller answers 404).
  std::optional<WebFile> get(std::string_view name, std::string_view acceptEncoding, std::string_view ifNoneMatch) const;

  static std::string_view contentTypeFor(std::string_view name);

 private:
  std::filesystem::path root_;
};

}  // namespace velmora::server
