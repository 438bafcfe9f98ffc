// Byte ranges of the browser build's files (`Range: bytes=…`), so that a page whose download was
// cut resumes where it stopped instead of starting over. One range per request: a list of ranges
// is answered with the whole file, as HTTP allows. `If-Range` with the file's ETag guards the
// resume: a file that changed meanwhile comes back whole (200), never as a piece of another build.
#pragma once

#include "server/pages/web_files.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::server {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

/// The range a `Range` header asks of a file of `size` bytes. Nothing when the header is absent,
/// not a single byte range, or malformed (the whole file is sent); `unsatisfiable` is set when
/// the range starts past the end (416).
std::optional<ByteRange> parseByteRange(std::string_view header, std::uint64_t size, bool& unsatisfiable);

/// Cuts a 200 answer to the asked range: 206 with Content-Range, or 416 with "bytes */SIZE".
/// Every 200 answer says Accept-Ranges. 304 answers are left as they are.
void applyRange(WebFile& file, std::string_view range, std::string_view ifRange);

}  // namespace velmora::server
