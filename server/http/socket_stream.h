// The connection loop under cpp-httplib's request parser. The library's own loop polls the socket
// before every read and every write and sends the headers and the body of an answer in two calls,
// each a packet of its own with TCP_NODELAY: seven system calls and two packets per request. Here a
// connection reads with blocking recv() in short slices (so that a stop is noticed), gathers the
// whole answer and sends it in one call: two system calls and one packet, the same bytes.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

namespace velmora::server {

class SocketStream final : public httplib::Stream {
 public:
  struct Timeouts {
    std::chrono::milliseconds keepAlive;  // idle time between requests before the connection closes
    std::chrono::milliseconds read;       // once a request has begun
    std::chrono::milliseconds write;
  };

  /// `listening` is the server's listening socket: INVALID_SOCKET once the server stops.
  SocketStream(socket_t sock, Timeouts timeouts, const std::atomic<socket_t> &listening);

  /// True when the next request has begun to arrive; false on idle timeout, close, error or stop.
  bool waitForRequest();
  /// Sends what the library has written. False when the peer is gone or the write timed out.
  bool flush();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char *ptr, size_t size) override;
  ssize_t write(const char *ptr, size_t size) override;
  void get_remote_ip_and_port(std::string &ip, int &port) const override;
  void get_local_ip_and_port(std::string &ip, int &port) const override;
  socket_t socket() const override { return sock_; }

 private:
  // Reads what has arrived into the buffer, waiting at most `limit` (and no longer than a stop when
  // `stopEnds`): the byte count, 0 when the peer closed, -1 on error or timeout.
  ssize_t fill(std::chrono::milliseconds limit, bool stopEnds);

  socket_t sock_;
  Timeouts timeouts_;
  const std::atomic<socket_t> &listening_;
  std::string remoteIp_, localIp_;
  int remotePort_ = -1, localPort_ = -1;
  char in_[8192];
  std::size_t inBegin_ = 0, inEnd_ = 0;
  std::string out_;
};

}  // namespace velmora::server
