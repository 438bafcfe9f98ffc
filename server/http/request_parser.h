// Reads one HTTP/1.x request out of a connection's bytes, strictly, on Beast's parser. Anything that
// two readers of the stream could frame differently is refused, so that no request can hide inside
// another: Content-Length with Transfer-Encoding, Content-Length values that differ or are not plain
// decimal numbers, a transfer coding other than "chunked", a header line without a colon, a folded
// header line, a NUL byte or a bare CR or LF in the head. The body limit holds for every framing:
// Content-Length is checked before the body is read, chunked and unframed bodies (a POST without
// either header, read up to the end of the stream) are counted as they arrive.
#pragma once

#include "server/http/request.h"

#include <memory>
#include <string>
#include <string_view>

namespace velmora::server {

class RequestParser {
 public:
  struct Limits {
    std::size_t head = 8 * 1024;  // request line, header lines and the empty line
    std::size_t body = 64 * 1024;
    /// One path (as percent-decoded, without the query) may take a larger body: the game's saved
    /// progress. The text it names must outlive the parser.
    std::string_view largeBodyPath;
    std::size_t largeBody = 0;
  };
  enum class State { head, body, untilEof, done, refused };

  explicit RequestParser(Limits limits);
  ~RequestParser();
  RequestParser(const RequestParser &) = delete;
  RequestParser &operator=(const RequestParser &) = delete;

  /// Takes what it can of the unread bytes `in` (the caller keeps the rest, and passes them again
  /// with more that arrive after them); returns how many bytes it took.
  std::size_t feed(std::string_view in);
  /// The peer closed its side: ends an unframed body, refuses any other unfinished request.
  void endOfStream();

  State state() const { return state_; }
  /// True once the first byte of the request has been seen (leading empty lines do not count).
  bool started() const { return started_; }
  /// When refused: 400, 413, 431 or 505, and the reason for the answer.
  int refusalStatus() const { return refusalStatus_; }
  const std::string &refusalReason() const { return refusalReason_; }

  /// The request; its head is valid from State::body on, its body once State::done.
  HttpRequest &request() { return request_; }
  /// Whether the connection may carry another request after this one (HTTP/1.0 and "close" rules).
  bool keepAlive() const { return keepAlive_; }
  /// The client sent "Expect: 100-continue" and a body is still to come.
  bool wantsContinue() const;

 private:
  struct Beast;
  void refuse(int status, std::string reason);
  std::size_t feedHead(std::string_view in);
  std::size_t feedBody(std::string_view in);

  Limits limits_;
  std::size_t bodyLimit_;  // limits_.body, or largeBody for the request to largeBodyPath
  State state_ = State::head;
  bool started_ = false;
  std::size_t scanned_ = 0;  // bytes of the head already searched for its end
  int refusalStatus_ = 0;
  std::string refusalReason_;
  bool keepAlive_ = true;
  bool expectContinue_ = false;
  HttpRequest request_;
  std::unique_ptr<Beast> beast_;
};

}  // namespace velmora::server
