#include "server/http/request_parser.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cctype>

namespace velmora::server {
namespace {

namespace http = boost::beast::http;
using boost::beast::error_code;

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Eighteen digits stay below 2^63, so an accepted value cannot overflow 64 bits; a sign, space,
// comma or empty value fails.
bool isDecimal(std::string_view s) {
  return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// What in a request head two readers could take apart differently; empty when the bytes are plain.
std::string_view unsafeBytes(std::string_view head) {
  // A CR must be followed by LF and an LF preceded by CR; a space or tab right after an LF would
  // continue the line before it. The caller passes a head that ends in an empty line, so front()
  // below has a byte to read.
  for (std::size_t i = 0; i < head.size(); ++i) {
    char ch = head[i];
    if (ch == '\0') return "NUL byte in the request head";
    if (ch == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) return "bare CR in the request head";
    if (ch == '\n' && (i == 0 || head[i - 1] != '\r')) return "bare LF in the request head";
    if (ch == '\n' && i + 1 < head.size() && (head[i + 1] == ' ' || head[i + 1] == '\t')) return "folded header line";
  }
  if (head.front() == ' ' || head.front() == '\t') return "malformed request line";
  return {};
}

// A request line that ends in a well-formed version Beast does not take ("HTTP/2.0").
bool isVersionToken(std::string_view head) {
  std::string_view line = head.substr(0, head.find("\r\n"));
  if (line.size() < 9) return false;
  std::string_view v = line.substr(line.size() - 9);
  return v.substr(0, 6) == " HTTP/" && std::isdigit(static_cast<unsigned char>(v[6])) && v[7] == '.' &&
         std::isdigit(static_cast<unsigned char>(v[8]));
}

}  // namespace

// Beast's parser with our own callbacks: it frames the request, we keep the head as sent, add the
// checks it leaves to its user, and count the body against the limit as it arrives.
struct RequestParser::Beast final : http::basic_parser<true> {
  explicit Beast(RequestParser &owner) : owner(owner) {
    header_limit(static_cast<std::uint32_t>(owner.limits_.head + 1));
    body_limit(owner.limits_.body);
  }

  RequestParser &owner;
  bool headerDone = false;
  bool contentLength = false;
  std::string refusal;  // why one of our checks failed, for the answer

  void fail(error_code &ec, http::error code, std::string_view why) {
    ec = code;
    refusal = std::string(why);
  }

  void on_request_impl(http::verb, boost::beast::string_view method, boost::beast::string_view target, int version,
                       error_code &ec) override {
    if (version != 10 && version != 11) return fail(ec, http::error::bad_version, "HTTP version not supported");
    HttpRequest &r = owner.request_;
    r.method.assign(method.data(), method.size());
    r.target.assign(target.data(), target.size());
    r.version = version;
    r.headers.reserve(12);
    std::string_view t = r.target;
    std::size_t q = t.find('?');
    r.path = percentDecode(t.substr(0, q), false);
    r.query = q == std::string_view::npos ? std::string{} : std::string(t.substr(q + 1));
    if (!owner.limits_.largeBodyPath.empty() && r.path == owner.limits_.largeBodyPath) {
      owner.bodyLimit_ = std::max(owner.limits_.body, owner.limits_.largeBody);
      body_limit(owner.bodyLimit_);
    }
  }

  void on_response_impl(int, boost::beast::string_view, int, error_code &ec) override { ec = http::error::bad_method; }

  void on_field_impl(http::field f, boost::beast::string_view name, boost::beast::string_view value,
                     error_code &ec) override {
    if (headerDone) return;  // chunked trailer fields: read and dropped
    std::string_view v(value.data(), value.size());
    if (f == http::field::content_length) {
      // Beast takes "5, 5" and refuses values that differ; a value must be one plain number here.
      if (!isDecimal(v)) return fail(ec, http::error::bad_content_length, "Content-Length is not a decimal number");
      contentLength = true;
    } else if (f == http::field::transfer_encoding) {
      // Beast treats any other coding as "no body", which leaves the body to be read as a request.
      if (!equalsNoCase(v, "chunked")) return fail(ec, http::error::bad_transfer_encoding, "transfer coding other than chunked");
    } else if (f == http::field::expect) {
      owner.expectContinue_ = equalsNoCase(v, "100-continue");
    }
    owner.request_.headers.emplace_back(std::string(name.data(), name.size()), std::string(v));
  }

  void on_header_impl(error_code &) override { headerDone = true; }
  void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}

  std::size_t on_body_impl(boost::beast::string_view body, error_code &ec) override { return append(body, ec); }
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code &) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, error_code &ec) override {
    return append(body, ec);
  }
  void on_finish_impl(error_code &) override {}

  std::size_t append(boost::beast::string_view part, error_code &ec) {
    std::string &body = owner.request_.body;
    if (body.size() + part.size() > owner.bodyLimit_) {
      ec = http::error::body_limit;
      return 0;
    }
    body.append(part.data(), part.size());
    return part.size();
  }
};

RequestParser::RequestParser(Limits limits)
    : limits_(limits), bodyLimit_(limits.body), beast_(std::make_unique<Beast>(*this)) {}

RequestParser::~RequestParser() = default;

// A refusal is final: feed() takes no more bytes in this state, and since it may be unknown where
// a next request would begin, the connection is not kept.
void RequestParser::refuse(int status, std::string reason) {
  state_ = State::refused;
  refusalStatus_ = status;
  refusalReason_ = std::move(reason);
  keepAlive_ = false;
}

bool RequestParser::wantsContinue() const { return expectContinue_ && state_ == State::body && request_.version == 11; }

std::size_t RequestParser::feed(std::string_view in) {
  std::size_t used = 0;
  if (state_ == State::head) {
    used = feedHead(in);
    in.remove_prefix(used);
  }
  if (state_ == State::body) return used + feedBody(in);
  if (state_ == State::untilEof) {
    if (request_.body.size() + in.size() > bodyLimit_) {
      refuse(413, "body too large (max " + std::to_string(bodyLimit_) + " bytes)");
      return used;
    }
    request_.body.append(in);
    return used + in.size();
  }
  return used;
}

std::size_t RequestParser::feedHead(std::string_view in) {
  std::size_t start = 0;
  if (!started_) {
    // Empty lines before a request line are skipped, as clients that end a body with an extra CR LF expect.
    while (start + 1 < in.size() && in[start] == '\r' && in[start + 1] == '\n') start += 2;
    if (start == in.size() || (start + 1 == in.size() && in[start] == '\r')) return start;
    started_ = true;
  }
  std::string_view head = in.substr(start);
  std::size_t end = head.find("\r\n\r\n", scanned_ > 3 ? scanned_ - 3 : 0);
  if (end == std::string_view::npos) {
    if (head.size() > limits_.head) refuse(431, "request head too large (max " + std::to_string(limits_.head) + " bytes)");
    scanned_ = head.size();
    return start;
  }
  head = head.substr(0, end + 4);
  if (head.size() > limits_.head) {
    refuse(431, "request head too large (max " + std::to_string(limits_.head) + " bytes)");
    return start;
  }
  if (std::string_view why = unsafeBytes(head); !why.empty()) {
    refuse(400, "bad request: " + std::string(why));
    return start;
  }
  error_code ec;
  beast_->put(boost::asio::const_buffer(head.data(), head.size()), ec);
  if (!ec && !beast_->is_header_done()) ec = http::error::partial_message;
  if (ec) {
    if (ec == http::error::body_limit) {
      refuse(413, "body too large (max " + std::to_string(bodyLimit_) + " bytes)");
    } else if (ec == http::error::bad_version && (!beast_->refusal.empty() || isVersionToken(head))) {
      refuse(505, "HTTP version not supported");
    } else {
      refuse(400, "bad request: " + (beast_->refusal.empty() ? ec.message() : beast_->refusal));
    }
    return start;
  }
  keepAlive_ = beast_->keep_alive();
  if (!beast_->is_done()) {
    state_ = State::body;
  } else if (!beast_->contentLength && !beast_->chunked() &&
             (request_.method == "POST" || request_.method == "PUT" || request_.method == "PATCH")) {
    // A body without framing: everything up to the end of the stream, and nothing after it.
    state_ = State::untilEof;
    keepAlive_ = false;
  } else {
    state_ = State::done;
  }
  return start + head.size();
}

std::size_t RequestParser::feedBody(std::string_view in) {
  if (in.empty()) return 0;
  beast_->eager(true);
  error_code ec;
  std::size_t used = beast_->put(boost::asio::const_buffer(in.data(), in.size()), ec);
  if (ec == http::error::need_more) ec = {};
  if (ec == http::error::body_limit) {
    refuse(413, "body too large (max " + std::to_string(bodyLimit_) + " bytes)");
  } else if (ec) {
    refuse(400, "bad request: " + ec.message());
  } else if (beast_->is_done()) {
    state_ = State::done;
  }
  return used;
}

void RequestParser::endOfStream() {
  // A close before the first byte of a request changes nothing: state_ stays head and started()
  // false, which sets an idle close apart from a broken request.
  if (state_ == State::untilEof) {
    state_ = State::done;
  } else if (state_ == State::body || (state_ == State::head && started_)) {
    refuse(400, "bad request: the stream ended inside the request");
  }
}

}  // namespace velmora::server
