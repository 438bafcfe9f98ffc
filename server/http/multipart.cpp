/*
 * Splits a multipart/form-data body into named fields. The boundary is first taken from the
 * Content-Type header and then handed to the parser, which walks the body once with a position
 * that moves from delimiter to delimiter. Parsing is strict: the first malformed part ends it with
 * an error text, and fields read so far are dropped.
 */
#include "server/http/multipart.h"

#include <algorithm>

namespace velmora::server {
namespace {

constexpr std::string_view kCrlf = "\r\n";

// ASCII only, as header and parameter names are; std::tolower is a call per character.
char lowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The size check must come first, because std::equal reads as many characters from `b` as `a` has.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads one parameter value at the start of s (quoted or a token) and advances s past it.
std::optional<std::string> readParameterValue(std::string_view &s) {
  if (!s.empty() && s.front() == '"') {
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
      // A backslash makes the next character literal, so `"a\"b"` reads as `a"b` and the inner
      // quote does not end the value.
      if (s[i] == '\\' && i + 1 < s.size()) {
        out += s[++i];
      } else if (s[i] == '"') {
        s.remove_prefix(i + 1);
        return out;
      } else {
        out += s[i];
      }
    }
    return std::nullopt;  // unterminated quote
  }
  // An unquoted value runs to the next `;` or the end. The `;` stays in `s` for the caller to
  // consume.
  std::size_t end = s.find(';');
  std::string out(trim(s.substr(0, end)));
  s.remove_prefix(end == std::string_view::npos ? s.size() : end);
  return out;
}

// Finds parameter `key` in a header value such as `form-data; name="uid"`; the first item is the
// disposition or media type, the rest are `;`-separated parameters.
std::optional<std::string> headerParameter(std::string_view value, std::string_view key) {
  std::size_t semi = value.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  std::string_view rest = value.substr(semi + 1);
  while (!rest.empty()) {
    rest = trim(rest);
    std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = trim(rest.substr(0, eq));
    rest.remove_prefix(eq + 1);
    rest = trim(rest);
    // Values of unwanted parameters are parsed too, not skipped by searching for `;`. In
    // `form-data; filename="a;name=b"; name="uid"` the quoted text is consumed whole, so looking
    // up `name` gives `uid`.
    auto parsed = readParameterValue(rest);
    if (!parsed) return std::nullopt;
    if (equalsIgnoreCase(name, key)) return parsed;
    rest = trim(rest);
    if (!rest.empty() && rest.front() == ';') rest.remove_prefix(1);
    else if (!rest.empty()) return std::nullopt;
  }
  return std::nullopt;
}

// Skips transport padding after a delimiter and the CR LF that ends the delimiter line.
bool skipDelimiterLineEnd(std::string_view body, std::size_t &pos) {
  while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
  if (body.substr(pos, 2) != kCrlf) return false;
  pos += 2;
  return true;
}

// Starts from a fresh result, so an error never carries partial fields.
MultipartResult failure(std::string error) {
  MultipartResult r;
  r.error = std::move(error);
  return r;
}

}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
  std::string_view media = trim(contentType.substr(0, contentType.find(';')));
  if (!equalsIgnoreCase(media, "multipart/form-data")) return std::nullopt;
  auto boundary = headerParameter(contentType, "boundary");
  // parseMultipart refuses an empty boundary as well, since every `--` would then look like a
  // delimiter.
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  return boundary;
}

MultipartResult parseMultipart(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return failure("empty boundary");
  const std::string dashBoundary = "--" + std::string(boundary);
  // The CR LF before a boundary belongs to the delimiter, not to the value. A value that itself
  // ends in CR LF keeps its own.
  const std::string delimiter = "\r\n" + dashBoundary;

  // The first boundary line starts the body or follows a preamble that ends with CR LF.
  std::size_t pos;
  if (body.substr(0, dashBoundary.size()) == dashBoundary) {
    pos = dashBoundary.size();
  } else {
    std::size_t found = body.find(delimiter);
    if (found == std::string_view::npos) return failure("no boundary line");
    pos = found + delimiter.size();
  }

  MultipartResult result;
  while (true) {
    // `pos` stands right after a boundary here and is at most the body's size, so substr cannot
    // throw; at the very end it gives an empty view and the line-end check below fails.
    if (body.substr(pos, 2) == "--") {  // closing delimiter; anything after it is epilogue
      result.ok = true;
      return result;
    }
    if (!skipDelimiterLineEnd(body, pos)) return failure("malformed boundary line");
    // Checked only once another part has begun, so a body with exactly the maximum number of
    // fields still passes.
    if (result.fields.size() == kMultipartMaxFields) return failure("too many fields");

    std::size_t headersEnd = body.find("\r\n\r\n", pos);
    std::size_t valueStart;
    std::string_view headers;
    // The blank line follows at once, so `headersEnd` may point into the value or a later part and
    // must not be used. Such a part is refused below for lack of a name.
    if (body.substr(pos, 2) == kCrlf) {  // a part without any header line
      headers = {};
      valueStart = pos + 2;
    } else {
      if (headersEnd == std::string_view::npos) return failure("unterminated part headers");
      headers = body.substr(pos, headersEnd - pos);
      valueStart = headersEnd + 4;
    }

    std::optional<std::string> name;
    while (!headers.empty()) {
      std::size_t lineEnd = headers.find(kCrlf);
      std::string_view line = headers.substr(0, lineEnd);
      // The last header line has no CR LF left in the view; adding 2 to npos would wrap around to
      // 1, hence the separate case.
      headers.remove_prefix(lineEnd == std::string_view::npos ? headers.size() : lineEnd + 2);
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) return failure("malformed part header");
      // Other headers, such as Content-Type, are ignored but still need a colon.
      if (!equalsIgnoreCase(trim(line.substr(0, colon)), "content-disposition")) continue;
      std::string_view value = trim(line.substr(colon + 1));
      if (!equalsIgnoreCase(trim(value.substr(0, value.find(';'))), "form-data")) {
        return failure("part is not form-data");
      }
      name = headerParameter(value, "name");
      if (!name) return failure("malformed content-disposition");
    }
    if (!name || name->empty()) return failure("part without a field name");

    // With boundary `X`, the body `--X`, CR LF, `Content-Disposition: form-data; name="uid"`, a
    // blank line, `42`, CR LF, `--X--` has its value at 51 to 53. The five-character delimiter
    // moves `pos` to 58, where `--` ends the loop.
    std::size_t valueEnd = body.find(delimiter, valueStart);
    if (valueEnd == std::string_view::npos) return failure("missing closing boundary");
    // Names are compared exactly, case included. The scan is linear but bounded by the field
    // limit.
    for (const auto &field : result.fields) {
      if (field.name == *name) return failure("duplicate field: " + *name);
    }
    result.fields.push_back({std::move(*name), std::string(body.substr(valueStart, valueEnd - valueStart))});
    pos = valueEnd + delimiter.size();
  }
}

}  // namespace velmora::server
