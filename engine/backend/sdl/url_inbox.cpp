#include "url_inbox.h"

#include <fcntl.h>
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

// The folder part of a socket path ("" for a bare name).
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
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

std::string privateFolderProblem(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  if (st.st_uid != ::getuid()) return folder + " belongs to another user";
  if ((st.st_mode & 077) != 0) return folder + " is open to other users (mode must be 0700)";
  return {};
}

bool forwardUrl(const std::string& url, const std::string& socketPath) {
  if (!isAppUrl(url)) return false;
  // Another user who made the folder or the socket first would receive the URL: only a socket of
  // this user's, in a folder only this user can enter, served by a process of this user's.
  if (!privateFolderProblem(folderOf(socketPath)).empty()) return false;
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return false;
  const int fd = connectTo(socketPath);
  if (fd < 0) return false;
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    return false;
  }
  const std::string line = url + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return sent == line.size();
}

UrlInbox::~UrlInbox() {
  for (const Sender& sender : senders_) ::close(sender.fd);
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
  // The folder is the user's own: without XDG_RUNTIME_DIR it is made under /tmp, private. One
  // that someone else made, or that others may enter, is refused (not mended: it is not ours to
  // trust).
  const std::string folder = folderOf(socketPath);
  if (!folder.empty() && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error_ = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (std::string problem = privateFolderProblem(folder.empty() ? "." : folder); !problem.empty()) {
    error_ = problem;
    return false;
  }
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
  const mode_t old = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(fd, 8) != 0) {
    error_ = "cannot listen at " + socketPath + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = socketPath;
  return true;
}

std::vector<std::string> UrlInbox::take(std::chrono::steady_clock::time_point now) {
  std::vector<std::string> urls;
  if (fd_ < 0) return urls;
  while (senders_.size() < maxSenders) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    senders_.push_back(Sender{client, now + senderDeadline, {}});
  }
  // A sender writes one short line and closes. Each is read as far as it has written, never
  // waited for: a slow or silent one costs the game nothing and is dropped at its deadline.
  std::vector<Sender> waiting;
  for (Sender& sender : senders_) {
    bool finished = false;
    bool closed = false;
    char buffer[1024];
    while (!finished) {
      const ssize_t n = ::recv(sender.fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        finished = closed = true;
        break;
      }
      sender.text.append(buffer, static_cast<std::size_t>(n));
      finished = sender.text.find('\n') != std::string::npos || sender.text.size() > kMaxUrl;
    }
    if (!finished && now < sender.deadline) {
      waiting.push_back(std::move(sender));
      continue;
    }
    ::close(sender.fd);
    const std::size_t end = sender.text.find('\n');
    // Only a whole line (or all a sender wrote before closing) counts: one cut off at its deadline
    // or its size hands over nothing.
    if (end != std::string::npos || (closed && sender.text.size() <= kMaxUrl)) {
      std::string url = sender.text.substr(0, end);
      if (isAppUrl(url)) urls.push_back(std::move(url));
    }
  }
  senders_ = std::move(waiting);
  return urls;
}

}  // namespace velmora::engine::sdl
