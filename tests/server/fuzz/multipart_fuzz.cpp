// libFuzzer target for the multipart parser: the input's first line is the Content-Type (boundary),
// the rest is the body. The parser must never crash or overrun, and what it accepts must be a form
// we can use: named, distinct fields, no more than the limit, values inside the body.
#include "server/http/multipart.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  std::string_view contentType = input.substr(0, newline);
  std::string_view body = input.substr(newline + 1);
  auto boundary = velmora::server::multipartBoundary(contentType);
  if (!boundary) return 0;
  auto result = velmora::server::parseMultipart(body, *boundary);
  if (!result.ok) {
    if (result.error.empty() || !result.fields.empty()) std::abort();
    return 0;
  }
  if (result.fields.size() > velmora::server::kMultipartMaxFields) std::abort();
  std::set<std::string> names;
  for (const auto &f : result.fields) {
    if (f.name.empty() || !names.insert(f.name).second) std::abort();
    if (f.value.size() > body.size()) std::abort();
  }
  return 0;
}
