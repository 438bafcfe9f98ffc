#include "support/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace velmora::game::testing {

namespace {

const std::string kGamePath = "/side/velmora/";

int portOf(const std::string& url) {
  // The last colon is the one before the port, as the first belongs to "http:". Nothing but the
  // port may follow it in a useful way, since atoi stops at the first character that is not a
  // digit.
  const std::size_t colon = url.rfind(':');
  return std::atoi(url.c_str() + colon + 1);
}

// The body of an HTTP/1.1 answer, plain or chunked.
std::string bodyOf(const std::string& head, const std::string& rest) {
  // Header names are case-insensitive, so the search runs on a lowered copy.
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("transfer-encoding: chunked") == std::string::npos) return rest;
  std::string out;
  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t lineEnd = rest.find("\r\n", at);
    if (lineEnd == std::string::npos) break;
    const std::size_t size = std::strtoul(rest.substr(at, lineEnd - at).c_str(), nullptr, 16);
    if (size == 0) break;
    out += rest.substr(lineEnd + 2, size);
    // Steps over the size line, the data and the line break after it. In "5\r\nhello\r\n0\r\n\r\n"
    // the first size line ends at 1, so the next chunk starts at 1 + 2 + 5 + 2 = 10, where the "0"
    // ends the body.
    at = lineEnd + 2 + size + 2;
  }
  return out;
}

}  // namespace

FaultServer::FaultServer() {
  // Created last, in the body, because requests may arrive at once and `handle` uses the other
  // members.
  proxy_ = std::make_unique<ScriptedServer>(
      [this](const ScriptedServer::Received& request, int) { return handle(request); });
}

FaultServer::~FaultServer() {
  {
    // Setting the flag and shutting the sockets under one lock leaves no gap for a request to slip
    // through. The lock must be free again before proxy_.reset(), which joins threads that need it
    // to finish.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    faults_.clear();
    for (int fd : upstream_) ::shutdown(fd, SHUT_RDWR);
  }
  healed_.notify_all();
  proxy_.reset();
}

std::string FaultServer::baseUrl() const { return proxy_->url() + "side/velmora/"; }

void FaultServer::arm(const std::string& endpoint, Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an earlier fault for the same endpoint. A request already held by a hang stays held,
  // since it waits for the entry to disappear.
  faults_[endpoint] = std::move(fault);
}

void FaultServer::heal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
  }
  healed_.notify_all();
}

int FaultServer::faulted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faulted_;
}

ScriptedServer::Answer FaultServer::handle(const ScriptedServer::Received& request) {
  std::string endpoint = request.path.rfind(kGamePath, 0) == 0 ? request.path.substr(kGamePath.size()) : request.path;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    auto armed = faults_.find(endpoint);
    if (armed != faults_.end()) {
      ++faulted_;
      const Fault fault = armed->second;
      if (fault.times > 0 && --armed->second.times == 0) faults_.erase(armed);
      if (fault.kind == Fault::status) return ScriptedServer::Answer{fault.code, R"({"result":"error"})"};
      if (fault.kind == Fault::body) return ScriptedServer::Answer{200, fault.text};
      // Accepted and never answered, until the server is healthy again.
      healed_.wait(lock, [&] { return stopping_ || !faults_.count(endpoint); });
      if (stopping_) return ScriptedServer::Answer{503, "stopping"};
    }
  }
  return forward(request);
}

ScriptedServer::Answer FaultServer::forward(const ScriptedServer::Received& request) const {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(portOf(server_.baseUrl().substr(0, server_.baseUrl().find("/side")))));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return ScriptedServer::Answer{502, "no server"};
  }
  {
    // Checking the flag and registering the socket under one lock means that either the destructor
    // finds the socket and shuts it, or this request sees the stop.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      close(fd);
      return ScriptedServer::Answer{503, "stopping"};
    }
    upstream_.insert(fd);
  }
  std::string out = "POST " + request.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + request.contentType +
                    "\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\nMIME-Version: 1.0" +
                    "\r\nConnection: close\r\n\r\n" + request.body;
  for (std::size_t sent = 0; sent < out.size();) {
    const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string in;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) in.append(buffer, static_cast<std::size_t>(n));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removed before the close: once closed, the descriptor number can be reused, and the
    // destructor would shut somebody else's socket.
    upstream_.erase(fd);
  }
  close(fd);
  const std::size_t headEnd = in.find("\r\n\r\n");
  // Twelve characters are the length of "HTTP/1.1 200". The status is read from offset 9, just
  // after "HTTP/1.1 ".
  if (headEnd == std::string::npos || in.size() < 12) return ScriptedServer::Answer{502, "bad answer"};
  const std::string head = in.substr(0, headEnd);
  return ScriptedServer::Answer{std::atoi(in.c_str() + 9), bodyOf(head, in.substr(headEnd + 4))};
}

}  // namespace velmora::game::testing
