/*
 * Buffers both directions of one connection: fill() loads in_, from which read() hands out bytes,
 * and write() gathers the answer in out_ until flush() sends it. A caller waits for each request
 * with waitForRequest() and must call flush() after each answer, since write() may leave all of it
 * in out_. The timeouts set on the socket in the constructor keep recv() and send() from blocking
 * for good.
 */
#include "server/http/socket_stream.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::server {
namespace {

using Clock = std::chrono::steady_clock;

// How long one blocking recv() waits: the granularity of the timeouts and of noticing a stop.
constexpr std::chrono::milliseconds kSlice{200};
// Written answers are sent once this much is waiting, even before the answer is complete.
constexpr std::size_t kSendAt = 64 * 1024;

void setTimeout(socket_t sock, int option, std::chrono::milliseconds t) {
  timeval tv{};
  // tv_usec takes only what is left below a second: 1500 ms becomes 1 s and 500,000 us. A time of
  // zero would switch the timeout off.
  tv.tv_sec = static_cast<time_t>(t.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
  ::setsockopt(sock, SOL_SOCKET, option, &tv, sizeof tv);
}

void numericName(const sockaddr_storage &addr, socklen_t len, std::string &ip, int &port) {
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr *>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) ==
      0) {
    ip = host;
  }
  if (addr.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in &>(addr).sin_port);
  if (addr.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6 &>(addr).sin6_port);
}

bool waitFor(socket_t sock, short events, std::chrono::milliseconds t) {
  pollfd p{sock, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, static_cast<int>(t.count()));
  } while (n < 0 && errno == EINTR);
  // A hang-up or an error counts as ready, so that the next recv() or send() reports it.
  return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

}  // namespace

SocketStream::SocketStream(socket_t sock, Timeouts timeouts, const std::atomic<socket_t> &listening)
    : sock_(sock), timeouts_(timeouts), listening_(listening) {
  setTimeout(sock_, SO_RCVTIMEO, kSlice);
  setTimeout(sock_, SO_SNDTIMEO, timeouts_.write);
  // A connection's addresses do not change: looked up once, not for every request.
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(sock_, reinterpret_cast<sockaddr *>(&addr), &len) == 0) numericName(addr, len, remoteIp_, remotePort_);
  len = sizeof addr;
  if (::getsockname(sock_, reinterpret_cast<sockaddr *>(&addr), &len) == 0) numericName(addr, len, localIp_, localPort_);
}

ssize_t SocketStream::fill(std::chrono::milliseconds limit, bool stopEnds) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    // This overwrites in_ from its start, so callers come here only once the buffered bytes have
    // all been handed out.
    ssize_t n = ::recv(sock_, in_, sizeof in_, 0);
    if (n >= 0) {  // 0: the peer closed
      inBegin_ = 0;
      inEnd_ = static_cast<std::size_t>(n);
      return n;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Looked at only after a recv() slice ran out, so bytes that have arrived are not lost to the
    // deadline, and a wait may run about 200 ms over its limit.
    if (Clock::now() >= deadline) return -1;
    // Only the wait between requests ends on a stop; a request that has begun is read on under the
    // read timeout.
    if (stopEnds && listening_.load() == INVALID_SOCKET) return -1;
  }
}

bool SocketStream::waitForRequest() {
  if (inBegin_ < inEnd_) return true;  // a pipelined request is already here
  return fill(timeouts_.keepAlive, true) > 0;
}

bool SocketStream::flush() {
  std::size_t sent = 0;
  while (sent < out_.size()) {
    ssize_t n = ::send(sock_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // EAGAIN here is the write timeout
      // Part of the answer may already be out, so it cannot be sent again from the start; the rest
      // is dropped.
      out_.clear();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  out_.clear();
  return true;
}

bool SocketStream::is_readable() const {
  // poll() cannot see bytes already copied into in_, so the buffer is asked first.
  return inBegin_ < inEnd_ || waitFor(sock_, POLLIN, timeouts_.read);
}

bool SocketStream::is_writable() const { return waitFor(sock_, POLLOUT, timeouts_.write); }

ssize_t SocketStream::read(char *ptr, size_t size) {
  if (inBegin_ == inEnd_) {
    // The library may wait for more of the request after writing something (100 Continue).
    if (!out_.empty() && !flush()) return -1;
    if (ssize_t n = fill(timeouts_.read, false); n <= 0) return n;
  }
  // May give less than `size`: with 300 bytes buffered and 1,000 asked for, it returns 300 without
  // waiting for more.
  std::size_t n = std::min(size, inEnd_ - inBegin_);
  std::memcpy(ptr, in_ + inBegin_, n);
  inBegin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t SocketStream::write(const char *ptr, size_t size) {
  out_.append(ptr, size);
  // Success means buffered, not sent: an answer of 1,000 bytes waits for flush(), while a write
  // that brings out_ to 65,536 bytes or more sends it at once.
  if (out_.size() >= kSendAt && !flush()) return -1;
  return static_cast<ssize_t>(size);
}

void SocketStream::get_remote_ip_and_port(std::string &ip, int &port) const {
  ip = remoteIp_;
  port = remotePort_;
}

void SocketStream::get_local_ip_and_port(std::string &ip, int &port) const {
  ip = localIp_;
  port = localPort_;
}

}  // namespace velmora::server
