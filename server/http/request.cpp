/*
 * Looks up headers and query parameters in a parsed request, builds JSON answers and passes each
 * answer back through a completion. Copies of a completion share one Once, whose atomic flag lets
 * only the first call through to the target. When the last copy goes with the flag still unset,
 * the Once itself delivers a 500.
 */
#include "server/http/request.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace velmora::server {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// -1 marks a character that is no hex digit, which lets percentDecode keep a malformed escape as
// it stands.
int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    // An escape needs two characters after the '%': "%41" gives 4 * 16 + 1 = 65, 'A', while "%zz"
    // and a final "%4" stay as written. Decoding is a single pass, so "%2541" gives "%41".
    if (ch == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && ch == '+' ? ' ' : ch;
  }
  return out;
}

std::string_view HttpRequest::header(std::string_view name) const {
  for (const auto &[key, value] : headers) {
    if (equalsNoCase(key, name)) return value;
  }
  return {};
}

std::string HttpRequest::param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    std::size_t eq = pair.find('=');
    // The pair is split before it is decoded, so an encoded "%26" or "%3D" does not cut it.
    if (percentDecode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string_view::npos ? std::string{} : percentDecode(pair.substr(eq + 1), true);
  }
  return {};
}

HttpResponse HttpResponse::json(int status, std::string json) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = std::move(json);
  return r;
}

HttpResponse HttpResponse::error(int status, std::string_view reason) {
  nlohmann::ordered_json body{{"result", "error"}, {"reason", reason}};
  // Bytes in the reason that are not valid UTF-8 become replacement characters; the default
  // handler would throw here.
  HttpResponse r = json(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  r.result = "error";
  r.reason = std::string(reason);
  return r;
}

struct Completion::Once {
  explicit Once(std::shared_ptr<Target> t) : target(std::move(t)) {}
  // A handler that drops its completion unanswered would leave the connection waiting for good.
  ~Once() {
    if (!used.exchange(true)) target->deliver(HttpResponse::error(500, "internal error"));
  }
  std::shared_ptr<Target> target;
  std::atomic<bool> used{false};
};

Completion::Completion(std::shared_ptr<Target> target) : once_(std::make_shared<Once>(std::move(target))) {}

void Completion::operator()(HttpResponse response) const {
  // The exchange sets the flag and reads its old value in one step, so of two threads answering at
  // once just one delivers.
  if (!once_ || once_->used.exchange(true)) return;
  once_->target->deliver(std::move(response));
}

bool Completion::pending() const { return once_ && !once_->used.load(); }

}  // namespace velmora::server
