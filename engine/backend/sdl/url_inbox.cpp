/*
 * Passes app URLs between processes over a Unix stream socket, one newline-terminated URL per
 * connection. The sending side checks the URL, connects and writes the line; the receiving side
 * must first listen successfully, after which each call to take drains the waiting connections and
 * returns the lines that pass the same check. Both sides have to use the same socket path.
 */
#include "url_inbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velmora::engine::sdl {

namespace {

constexpr std::size_t kMaxUrl = 4096;
constexpr std::string_view kScheme = "velmora://";

bool address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The length must stay below the array size so that the zeroed buffer still ends in a null byte
  // after the copy.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

int connectTo(const std::string& path) {
  sockaddr_un addr;
  if (!address(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string urlSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as unset; otherwise the socket would land in the root
  // folder.
  if (runtime && *runtime) return std::string(runtime) + "/velmora.sock";
  return "/tmp/velmora-" + std::to_string(::getuid()) + "/velmora.sock";
}

bool isAppUrl(std::string_view url) {
  if (url.size() > kMaxUrl || url.substr(0, kScheme.size()) != kScheme) return false;
  // Unsigned bytes matter here: as signed values, UTF-8 bytes from 0x80 up would be negative and
  // fail the test. Refusing control characters also rules out a newline inside the URL, which the
  // line format depends on.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool forwardUrl(const std::string& url, const std::string& socketPath) {
  if (!isAppUrl(url)) return false;
  const int fd = connectTo(socketPath);
  if (fd < 0) return false;
  const std::string line = url + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    // A send may accept just part of the line, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return sent == line.size();
}

UrlInbox::~UrlInbox() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

bool UrlInbox::listen(const std::string& socketPath) {
  if (fd_ >= 0) return true;
  sockaddr_un addr;
  if (!address(socketPath, addr)) {
    error_ = "socket path too long: " + socketPath;
    return false;
  }
  // The folder is the user's own: without XDG_RUNTIME_DIR it is made under /tmp, private.
  const std::string folder = socketPath.substr(0, socketPath.rfind('/'));
  if (!folder.empty() && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error_ = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat examines the entry itself, so a symbolic link is refused even when it leads to a folder.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    error_ = folder + " is not a folder of this user";
    return false;
  }
  // Probing comes before the unlink below: a successful connection means a live listener, whose
  // socket file must not be removed.
  if (const int other = connectTo(socketPath); other >= 0) {
    ::close(other);
    error_ = "another game listens at " + socketPath;
    return false;
  }
  ::unlink(socketPath.c_str());  // left behind by a game that is gone
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // The mask takes effect as bind creates the file, leaving mode 0600. It is process-wide, so it
  // is restored straight afterwards.
  const mode_t old = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 8) != 0) {
    error_ = "cannot listen at " + socketPath + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Stored only once everything has succeeded, so the destructor does not unlink a path this
  // object failed to claim.
  fd_ = fd;
  path_ = socketPath;
  return true;
}

std::vector<std::string> UrlInbox::take() {
  std::vector<std::string> urls;
  if (fd_ < 0) return urls;
  for (;;) {
    // The listening socket is non-blocking, so an empty queue makes accept4 fail and ends the
    // loop.
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    // A sender writes one short line and closes; a silent one is dropped after 200 ms.
    std::string text;
    char buffer[1024];
    // Bounds what a sender can make us hold: the last read may start at 4096 bytes and add 1024,
    // and isAppUrl then refuses the oversized text.
    while (text.size() <= kMaxUrl) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) break;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.find('\n') != std::string::npos) break;
    }
    ::close(client);
    text = text.substr(0, text.find('\n'));
    if (isAppUrl(text)) urls.push_back(text);
  }
  return urls;
}

}  // namespace velmora::engine::sdl
