// Connection load for velmora-server's benchmark, beside wrk: many clients that hold keep-alive
// connections, and clients that trickle their request heads. Loopback only, bounded in count and
// time, one epoll loop.
//
//   velmora_connection_load hold --port P --connections N --seconds S --path /side/velmora/user/init.php
//                                --body-file F --content-type T [--idle]
//     opens N connections and holds them for S seconds; each sends the request once, at a random moment
//     of the middle 80 % of the run (none with --idle), and must get a 200 answer. Prints one line:
//     "held: N answered: A failed: F p50: x ms p99: y ms max: z ms".
//   velmora_connection_load drip --port P --connections N --seconds S --path ... --body-file F --content-type T
//     keeps N connections sending a request head one line every 9.5 s, the first at a random moment of
//     the first 9.5 s (reconnecting those the server closes), and meanwhile, from a thread of its own and
//     from a second after they connected, sends the normal request on a new connection every 20 ms. Prints
//     "dripping: N reconnects: R probes: P answered: A p50: x ms p99: y ms max: z ms".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string mode;
  int port = 0;
  int connections = 1000;
  double seconds = 10;
  std::string path = "/side/velmora/user/init.php";
  std::string body;
  std::string contentType = "application/octet-stream";
  bool idle = false;
};

[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "velmora_connection_load: %s\n", message.c_str());
  std::exit(2);
}

Options parse(int argc, char **argv) {
  Options o;
  if (argc < 2) fail("usage: velmora_connection_load hold|drip --port P ... (see the source's header)");
  o.mode = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--idle") {
      o.idle = true;
      continue;
    }
    if (i + 1 >= argc) fail(arg + " wants a value");
    std::string value = argv[++i];
    if (arg == "--port") o.port = std::stoi(value);
    else if (arg == "--connections") o.connections = std::stoi(value);
    else if (arg == "--seconds") o.seconds = std::stod(value);
    else if (arg == "--path") o.path = value;
    else if (arg == "--content-type") o.contentType = value;
    else if (arg == "--body-file") {
      std::ifstream in(value, std::ios::binary);
      if (!in) fail("cannot read " + value);
      std::ostringstream s;
      s << in.rdbuf();
      o.body = s.str();
    } else {
      fail("unknown option " + arg);
    }
  }
  if (o.port <= 0) fail("--port is required");
  if (o.mode != "hold" && o.mode != "drip") fail("mode is hold or drip");
  return o;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Latencies {
  std::vector<double> values;
  std::string summary() {
    if (values.empty()) return "p50: - p99: - max: -";
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))]; };
    char buf[128];
    std::snprintf(buf, sizeof buf, "p50: %.2f ms p99: %.2f ms max: %.2f ms", at(0.5), at(0.99), values.back());
    return buf;
  }
};

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One client connection: sends `out` when told, reads one answer.
struct Client {
  int fd = -1;
  enum class State { open, sending, reading, answered, closed } state = State::open;
  std::string out;
  std::size_t sent = 0;
  std::string in;
  Clock::time_point sentAt, nextLine;
  int linesSent = 0;

  bool flush() {
    while (sent < out.size()) {
      ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Reads what is there; returns false when the server closed or failed.
  bool readAvailable() {
    char buf[8192];
    while (true) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        in.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;
    }
  }
  // A whole answer has arrived: its status, or 0 while incomplete.
  int answerStatus() const {
    auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    std::size_t length = 0;
    auto cl = in.find("Content-Length: ");
    if (cl != std::string::npos && cl < end) length = std::strtoul(in.c_str() + cl + 16, nullptr, 10);
    if (in.size() < end + 4 + length) return 0;
    return std::atoi(in.c_str() + 9);
  }
};

std::string request(const Options &o) {
  return "POST " + o.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + o.contentType +
         "\r\nMIME-Version: 1.0\r\nContent-Length: " + std::to_string(o.body.size()) + "\r\n\r\n" + o.body;
}

class Loop {
 public:
  Loop() : ep_(::epoll_create1(0)) {}
  ~Loop() { ::close(ep_); }
  void watch(int fd, std::size_t id) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.u64 = id;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
  }
  template <class F>
  void poll(int timeoutMs, F &&onEvent) {
    epoll_event events[1024];
    int n = ::epoll_wait(ep_, events, 1024, timeoutMs);
    for (int i = 0; i < n; ++i) onEvent(events[i].data.u64, events[i].events);
  }

 private:
  int ep_;
};

int hold(const Options &o) {
  Loop loop;
  std::vector<Client> clients(static_cast<std::size_t>(o.connections));
  const std::string req = request(o);
  std::mt19937 random(17);
  const auto start = Clock::now();
  const auto runFor = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::uniform_real_distribution<double> moment(0.1, 0.9);
  std::vector<std::pair<Clock::time_point, std::size_t>> schedule;
  int openFailures = 0;
  // Connect in batches so that the server's accept queue is not flooded all at once.
  for (std::size_t i = 0; i < clients.size(); ++i) {
    clients[i].fd = connectLoopback(o.port);
    if (clients[i].fd < 0) {
      ++openFailures;
      clients[i].state = Client::State::closed;
      continue;
    }
    clients[i].out = req;
    loop.watch(clients[i].fd, i);
    if (!o.idle) {
      schedule.emplace_back(start + std::chrono::duration_cast<Clock::duration>(runFor * moment(random)), i);
    }
  }
  std::sort(schedule.begin(), schedule.end());
  std::size_t next = 0;
  Latencies latencies;
  int answered = 0, failed = 0, closedEarly = 0;
  auto handle = [&](std::size_t id, std::uint32_t events) {
    Client &c = clients[id];
    if (c.state == Client::State::closed || c.state == Client::State::answered) return;
    if (c.state == Client::State::sending && !c.flush()) {
      c.state = Client::State::closed;
      ++failed;
      return;
    }
    if (c.state == Client::State::sending && c.sent == c.out.size()) c.state = Client::State::reading;
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
      bool open = c.readAvailable();
      if (c.state == Client::State::reading) {
        if (int status = c.answerStatus(); status != 0) {
          latencies.values.push_back(ms(Clock::now() - c.sentAt));
          c.state = Client::State::answered;
          status == 200 ? ++answered : ++failed;
          return;
        }
      }
      if (!open) {
        if (c.state == Client::State::open) ++closedEarly;
        else ++failed;
        c.state = Client::State::closed;
      }
    }
  };
  while (Clock::now() < start + runFor) {
    loop.poll(2, handle);
    for (auto now = Clock::now(); next < schedule.size() && schedule[next].first <= now; ++next) {
      Client &c = clients[schedule[next].second];
      if (c.state != Client::State::open) continue;
      c.state = Client::State::sending;
      c.sentAt = now;
      handle(schedule[next].second, 0);
    }
  }
  // Answers still on their way get a moment more.
  for (auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) loop.poll(10, handle);
  int open = 0;
  for (Client &c : clients) {
    if (c.state == Client::State::open || c.state == Client::State::answered) ++open;
    if (c.state == Client::State::sending || c.state == Client::State::reading) ++failed;
    if (c.fd >= 0) ::close(c.fd);
  }
  std::printf("held: %d answered: %d failed: %d closed_early: %d open_at_end: %d connect_failures: %d %s\n",
              o.connections, answered, failed, closedEarly, open, openFailures, latencies.summary().c_str());
  return failed == 0 && openFailures == 0 && (o.idle || answered == o.connections) ? 0 : 1;
}

// One normal request on a new connection, blocking, on a thread of its own (so that the slow
// clients' work never delays it): the time to its whole answer, or a negative value on failure.
double probeOnce(int port, const std::string &req) {
  auto start = Clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr = loopback(port);
  Client c;
  c.fd = fd;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
            ::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
  int status = 0;
  char buf[8192];
  while (ok && (status = c.answerStatus()) == 0) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) ok = false;
    else c.in.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok && status == 200 ? ms(Clock::now() - start) : -1;
}

int drip(const Options &o) {
  Loop loop;
  std::vector<Client> slow(static_cast<std::size_t>(o.connections));
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  const auto lineEvery = std::chrono::milliseconds(9500);
  const std::string head = "POST " + o.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  int reconnects = 0;
  std::mt19937 random(17);
  std::uniform_int_distribution<int> firstLine(0, static_cast<int>(lineEvery.count()));
  // A client's first line goes out at a random moment of the first interval, as clients that do not
  // all arrive in the same millisecond; one that is cut off starts again at once.
  auto open = [&](std::size_t i, bool now) {
    Client &c = slow[i];
    if (c.fd >= 0) ::close(c.fd);
    c = Client{};
    c.fd = connectLoopback(o.port);
    if (c.fd < 0) {
      c.state = Client::State::closed;
      return;
    }
    c.state = Client::State::sending;
    c.linesSent = -1;
    c.nextLine = Clock::now() + (now ? std::chrono::milliseconds(0) : std::chrono::milliseconds(firstLine(random)));
    loop.watch(c.fd, i);
  };
  auto handle = [&](std::size_t id, std::uint32_t events) {
    Client &c = slow[id];
    if (c.state == Client::State::closed) return;
    if (!c.flush()) {
      c.state = Client::State::closed;
      return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
      if (!c.readAvailable()) c.state = Client::State::closed;  // cut off by the head timeout
    }
  };
  // Connect in batches; the events of those connected so far are handled meanwhile (they are edges:
  // one left unhandled is gone).
  for (std::size_t i = 0; i < slow.size(); ++i) {
    open(i, false);
    if (i % 500 == 499) loop.poll(1, handle);
  }
  Latencies latencies;
  std::size_t probes = 0;
  int probeFailures = 0;
  std::thread prober([&] {
    const std::string req = request(o);
    // From a second after the slow clients connected: the burst of their 2,000 connects is a
    // different load from the trickle, which is what is measured here.
    for (auto next = Clock::now() + std::chrono::seconds(1); next < end; next += std::chrono::milliseconds(20)) {
      std::this_thread::sleep_until(next);
      double t = probeOnce(o.port, req);
      ++probes;
      if (t < 0) ++probeFailures;
      else latencies.values.push_back(t);
    }
  });
  while (Clock::now() < end) {
    loop.poll(1, handle);
    auto now = Clock::now();
    for (std::size_t i = 0; i < slow.size(); ++i) {
      Client &c = slow[i];
      if (c.state == Client::State::closed) {
        ++reconnects;
        open(i, true);
      } else if (now >= c.nextLine) {
        c.out += ++c.linesSent == 0 ? head : "X-Drip-" + std::to_string(c.linesSent) + ": still typing\r\n";
        c.nextLine = now + lineEvery;
        c.flush();
      }
    }
  }
  prober.join();
  for (Client &c : slow) {
    if (c.fd >= 0) ::close(c.fd);
  }
  std::printf("dripping: %d reconnects: %d probes: %zu answered: %zu failed: %d %s\n", o.connections, reconnects,
              probes, latencies.values.size(), probeFailures, latencies.summary().c_str());
  return probeFailures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  Options o = parse(argc, argv);
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  return o.mode == "hold" ? hold(o) : drip(o);
}
