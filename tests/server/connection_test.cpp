// The connection layer on the wire: framing that could hide a request, the limits and their status
// codes for every framing, HTTP/1.0 and keep-alive, 405 with Allow, timers against slow and idle
// clients, the connection cap, the worker queue's 503, answers that come later from another thread,
// and stopping with idle, half-received and in-flight connections. Raw sockets on loopback only;
// every wait is bounded by a receive timeout.
#include "server/http/worker_pool.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace velmora::server::test {
namespace {

using namespace std::chrono_literals;

// A client socket that shows what an HTTP library hides: every byte of the answers, and whether
// the server closed the connection.
class Wire {
 public:
  // A failed connect is only recorded in connected_; later sends and reads then fail too, and the
  // test's own checks show it.
  explicit Wire(int port, std::chrono::milliseconds timeout = 5s) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    // Splits the timeout into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Wire() { ::close(fd_); }
  Wire(const Wire &) = delete;
  Wire &operator=(const Wire &) = delete;

  bool connected() const { return connected_; }
  // The server may have closed already. MSG_NOSIGNAL turns that into a failed send instead of a
  // SIGPIPE that would kill the test program. A partial send counts as a failure as well.
  bool send(std::string_view data) const {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // Closes only the sending half: the server sees the end of the stream, while its answer can
  // still be read.
  void endWriting() const { ::shutdown(fd_, SHUT_WR); }

  /// Reads until `text` has arrived `times` times, the server closes, or the timeout passes.
  const std::string &readUntil(std::string_view text, int times = 1) {
    // The count covers everything received since the connection opened, so on a reused connection
    // `times` is a running total, not the number of new matches. Text that is already there
    // returns at once.
    while (count(text) < times && readSome()) {
    }
    return received_;
  }
  /// Reads until the server closes or the timeout passes; true when it closed.
  bool readToClose() {
    while (readSome()) {
    }
    // Stays false when reading stopped at the timeout, so a connection left open fails the
    // caller's check.
    return closed_;
  }
  const std::string &received() const { return received_; }
  // Counts status lines, so it shows how many requests the server believed it had read.
  int answers() const { return count("HTTP/1.1 "); }

 private:
  int count(std::string_view text) const {
    int n = 0;
    for (std::size_t at = 0; (at = received_.find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
  }
  bool readSome() {
    char buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      received_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    // Zero bytes is an orderly close, and an error such as a reset also means the connection is
    // gone. EAGAIN or EWOULDBLOCK is only the receive timeout with the connection still open.
    closed_ = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    return false;
  }

  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// The boundary here must be the one given to gameBody(), or the server could not split the form.
const std::string kMultipart = "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n";

// Carries both fields a registration needs, so it succeeds wherever the server reads it as a
// request.
std::string registerBody() { return gameBody({{"app_ver", "1"}, {"platform", "Android"}}, kBoundary); }

// Each header in `extra` must end in its own \r\n, because the blank line that ends the head
// follows it directly.
std::string post(const std::string &path, const std::string &body, const std::string &extra = "") {
  return "POST /side/velmora/" + path + " HTTP/1.1\r\nHost: t\r\n" + kMultipart +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Each piece is its length in hexadecimal, the bytes, and a line end; a zero length closes the
// body. Ten bytes cut at 7 give chunks of 7 and 3, and a chunk of 4096 bytes is announced as 1000.
// `chunk` must not be 0, or the loop would not advance.
std::string chunked(std::string_view body, std::size_t chunk) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    std::string_view part = body.substr(at, chunk);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size;
    out += part;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

long metric(TestServer &server, const std::string &name) {
  std::string m = server.get("/metrics").raw;
  // The newline in front and the space behind match a whole name at the start of a line, not a
  // comment line, a longer name or one with labels. They are also the 2 characters skipped before
  // the number. A metric that is absent gives -1.
  auto at = m.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stol(m.substr(at + name.size() + 2));
}

// Every test gets a server of its own, so metrics and registered players start from nothing.
class Framing : public ::testing::Test {
 protected:
  TestServer server{Backend::sqlite};
};

TEST_F(Framing, AnythingThatCouldHideARequestIsRefusedAndTheConnectionClosed) {
  // Each head is followed by a request that would register a player if it were ever read as one.
  const std::string hidden = post("user/register.php", registerBody());
  struct Case {
    const char *label;
    std::string head;
  };
  const std::string start = "POST /side/velmora/user/init.php HTTP/1.1\r\nHost: t\r\n";
  // In the first two cases both framings end the body at the same byte, as "0\r\n\r\n" is five
  // bytes long. They are refused all the same: sending both headers is the error, whether or not
  // they agree.
  const Case cases[] = {
      {"length_and_chunked", start + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunked_and_length", start + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n"},
      {"two_lengths", start + "Content-Length: 0\r\nContent-Length: 5\r\n\r\nxxxxx"},
      {"length_abc", start + "Content-Length: abc\r\n\r\n"},
      {"length_0_5", start + "Content-Length: 0 5\r\n\r\n"},
      {"length_signed", start + "Content-Length: +5\r\n\r\nxxxxx"},
      {"xchunked", start + "Transfer-Encoding: xchunked\r\n\r\n"},
      {"chunked_twice", start + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n"},
      {"gzip_chunked", start + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
      {"xchunked_and_length", start + "Transfer-Encoding: xchunked\r\nContent-Length: 0\r\n\r\n"},
      {"no_colon", start + "X-Note hello\r\n\r\n"},
      {"folded", start + "X-Note: a\r\n b\r\nContent-Length: 0\r\n\r\n"},
      {"nul", start + std::string("X-Note: a\0b\r\n\r\n", 14)},
      {"bare_lf", "POST /side/velmora/user/init.php HTTP/1.1\nHost: t\nContent-Length: 0\n\n"},
      {"bad_chunk_size", start + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"},
  };
  for (const Case &c : cases) {
    Wire wire(server.port());
    // Both parts go out in one call, so the hidden request can already be in the server's buffer
    // when the head before it is refused.
    ASSERT_TRUE(wire.send(c.head + hidden)) << c.label;
    EXPECT_TRUE(wire.readToClose()) << c.label << ": the connection must close";
    EXPECT_EQ(wire.answers(), 1) << c.label << ": " << wire.received();
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" check.
    EXPECT_EQ(wire.received().rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << c.label << ": " << wire.received();
    EXPECT_NE(wire.received().find("Connection: close\r\n"), std::string::npos) << c.label;
  }
  // The hidden body is a valid registration, so if even one case had let it through, its endpoint
  // would be listed in the metrics.
  EXPECT_EQ(server.get("/metrics").raw.find("endpoint=\"user/register.php\""), std::string::npos)
      << "a hidden request ran";
}

TEST_F(Framing, RandomBytesGetOneRefusal) {
  // The fixed seed produces the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(17);
  std::string noise(64 * 1024, '\0');
  for (char &ch : noise) ch = static_cast<char>(random());
  Wire wire(server.port());
  // The result is not checked, because the server may refuse and close before it has taken all 64
  // KiB.
  wire.send(noise);
  EXPECT_TRUE(wire.readToClose());
  EXPECT_EQ(wire.answers(), 1) << wire.received().substr(0, 400);
}

TEST_F(Framing, LimitsAnswerTheirStatusForEveryFraming) {
  const std::string big(64 * 1024 + 1, 'x');
  const std::string start = "POST /side/velmora/user/register.php HTTP/1.1\r\nHost: t\r\n" + kMultipart;
  struct Case {
    const char *label;
    std::string request;
    bool endWriting;  // an unframed body ends with the stream
    std::string status;
  };
  // Several cases never send what they announce: length_too_large stops after the head, and
  // one_huge_chunk after a size line of hexadecimal 10000000, which is 268435456 bytes. The 413
  // must therefore come from the announced size alone. The chunked_at_limit case sends the
  // ordinary registration form in 7-byte pieces, so it shows many small chunks being joined.
  const Case cases[] = {
      {"head_too_large", start + "X-Pad: " + std::string(8200, 'p') + "\r\n\r\n", false, "431 Request Header Fields Too Large"},
      {"head_never_ends", start + "X-Pad: " + std::string(9000, 'p'), false, "431 Request Header Fields Too Large"},
      {"length_too_large", start + "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n", false, "413 Payload Too Large"},
      {"chunked_too_large", start + "Transfer-Encoding: chunked\r\n\r\n" + chunked(big, 4096), false, "413 Payload Too Large"},
      {"one_huge_chunk", start + "Transfer-Encoding: chunked\r\n\r\n10000000\r\n", false, "413 Payload Too Large"},
      {"unframed_too_large", start + "\r\n" + big, true, "413 Payload Too Large"},
      {"chunked_at_limit", start + "Transfer-Encoding: chunked\r\n\r\n" + chunked(registerBody(), 7), false, "200 OK"},
      {"unframed_in_limit", start + "\r\n" + registerBody(), true, "200 OK"},
  };
  for (const Case &c : cases) {
    Wire wire(server.port());
    wire.send(c.request);
    // A body with neither length nor chunks ends only when the client stops sending; without this
    // the server would go on waiting for more.
    if (c.endWriting) wire.endWriting();
    wire.readUntil("\r\n\r\n");
    EXPECT_EQ(wire.received().rfind("HTTP/1.1 " + c.status + "\r\n", 0), 0u) << c.label << ": " << wire.received();
    // After a refusal the rest of the body may still be on its way, so the connection cannot be
    // used for another request.
    if (c.status != "200 OK") {
      EXPECT_TRUE(wire.readToClose()) << c.label;
    }
  }
}

TEST_F(Framing, ABodyOnAGetIsReadByItsFramingAndDropped) {
  Wire wire(server.port());
  // The body is itself a complete registration, which would run if the server took the bytes
  // behind the GET's head for the next request.
  const std::string smuggle = post("user/register.php", registerBody());
  // Three requests in one write, one with a length, one in chunks and one without a body. The last
  // asks for the close, so the read below ends without waiting for a timer.
  wire.send("GET /healthz HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(smuggle.size()) + "\r\n\r\n" + smuggle +
            "GET /healthz HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(smuggle, 50) +
            "GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(wire.readToClose());
  // More than three answers would mean a body was read as a request; fewer, that the server lost
  // its place behind one.
  EXPECT_EQ(wire.answers(), 3) << wire.received();
  EXPECT_EQ(wire.received().find("\"register\""), std::string::npos);
}

TEST_F(Framing, AKeepAliveConnectionCarriesRequestsInTurnWhicheverThreadAnswers) {
  // Endpoints are answered by a worker, which also reads the next request when it comes at once;
  // pages by the I/O thread; both in turn on one connection, and a pipelined pair after them.
  Wire wire(server.port());
  const std::string body = registerBody();
  for (int i = 0; i < 60; ++i) {
    // Every third request, i = 2, 5, 8 and so on, is a page; the others are registrations.
    bool page = i % 3 == 2;
    wire.send(page ? "GET /side/velmora/store.php HTTP/1.1\r\nHost: t\r\n\r\n" : post("user/register.php", body));
    // Waits for the running total of its own kind. At i = 5 that is the second page, 5 / 3 + 1 =
    // 2; at i = 4 it is the fourth registration, 4 - 1 + 1 = 4.
    const std::string &all = wire.readUntil(page ? "</html>" : "\"type\":\"register\"", page ? i / 3 + 1 : i - i / 3 + 1);
    ASSERT_EQ(wire.answers(), i + 1) << all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
  }
  // A registration and a health check in one write: the second is already waiting while the first
  // is being answered, and the answers still have to come in order. With the 60 before them they
  // make 62.
  wire.send(post("user/register.php", body) + "GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(wire.readToClose());
  EXPECT_EQ(wire.answers(), 62);
  EXPECT_EQ(wire.received().find("HTTP/1.1 4"), std::string::npos);
  EXPECT_EQ(wire.received().find("HTTP/1.1 5"), std::string::npos);
}

TEST_F(Framing, HttpTenAndConnectionCloseEndTheConnection) {
  struct Case {
    const char *label;
    std::string request;
    bool staysOpen;
  };
  const Case cases[] = {
      {"http10", "GET /healthz HTTP/1.0\r\n\r\n", false},
      {"http10_keep_alive", "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
      {"http11", "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n", true},
      {"http11_close", "GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", false},
  };
  for (const Case &c : cases) {
    // Shorter than the default, so a connection wrongly kept open fails the close check after 1.5
    // s.
    Wire wire(server.port(), 1500ms);
    wire.send(c.request);
    wire.readUntil("{\"status\":\"ok\"}");
    // The header has to announce what the server then does; the steps below check the behaviour
    // itself.
    EXPECT_EQ(wire.received().find("Connection: close") == std::string::npos, c.staysOpen) << c.label << wire.received();
    if (!c.staysOpen) {
      EXPECT_TRUE(wire.readToClose()) << c.label;
      continue;
    }
    wire.send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
    // Starting the search at 10 skips the first answer's status line, so only a second 200 on the
    // same connection can match.
    EXPECT_EQ(wire.readUntil("{\"status\":\"ok\"}", 2).find("HTTP/1.1 200", 10) != std::string::npos, true) << c.label;
  }
  Wire version(server.port());
  // A version the server does not speak is refused in its own version's format, and the connection
  // closes.
  version.send("GET /healthz HTTP/2.0\r\n\r\n");
  EXPECT_TRUE(version.readToClose());
  EXPECT_EQ(version.received().rfind("HTTP/1.1 505 HTTP Version Not Supported\r\n", 0), 0u) << version.received();
}

TEST_F(Framing, AMethodAPathDoesNotServeAnswers405WithAllow) {
  struct Case {
    std::string request;
    std::string allow;
  };
  const Case cases[] = {
      {"GET /side/velmora/user/init.php HTTP/1.1\r\nHost: t\r\n\r\n", "POST"},
      {"PUT /side/velmora/item/get_item.php HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", "POST"},
      {"POST /side/velmora/sc.php HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n", "GET, HEAD"},
      {"DELETE /metrics HTTP/1.1\r\nHost: t\r\n\r\n", "GET, HEAD"},
  };
  for (const Case &c : cases) {
    Wire wire(server.port());
    wire.send(c.request);
    // The brace ends the JSON body, so the head and the reason are both complete by then.
    const std::string &answer = wire.readUntil("}");
    EXPECT_EQ(answer.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << c.request << answer;
    EXPECT_NE(answer.find("\r\nAllow: " + c.allow + "\r\n"), std::string::npos) << c.request << answer;
    EXPECT_NE(answer.find(R"({"result":"error","reason":"method not allowed"})"), std::string::npos) << answer;
  }
  // An unknown path stays a 404: 405 is for a path that exists under another method.
  Reply head = server.get("/side/velmora/nothing.php");
  EXPECT_EQ(head.status, 404);
}

TEST(Routes, APrefixRouteServesGetAndHeadWithItsHeadersAndExactRoutesWin) {
  // The setup's first member adjusts the options and is left empty here; the second adds routes to
  // the server.
  TestServer server(Backend::sqlite, {{}, [](HttpServer &http) {
                                        http.routePrefix("GET", "/test/files/", [](const HttpRequest &req, Completion done) {
                                          HttpResponse r;
                                          r.contentType = "application/wasm";
                                          // "/test/files/" is 12 characters long, so what is left
                                          // is the name below the prefix, already decoded.
                                          r.body = "file:" + req.path.substr(12);
                                          r.headers.emplace_back("Cache-Control", "public, max-age=31536000");
                                          r.headers.emplace_back("Content-Encoding", "gzip");
                                          done(std::move(r));
                                        });
                                        // Registered after the prefix that also covers this path,
                                        // and it must win all the same; its two-byte body tells
                                        // the answers apart.
                                        http.route("GET", "/test/files/index.html", [](const HttpRequest &, Completion done) {
                                          done(HttpResponse::json(200, "{}"));
                                        });
                                      }});
  Wire wire(server.port());
  // All four go out in one write, so the answers arrive back to back and the checks below can
  // match across the border between two of them.
  wire.send("GET /test/files/game%20one.wasm HTTP/1.1\r\nHost: t\r\n\r\n"
            "HEAD /test/files/game.wasm HTTP/1.1\r\nHost: t\r\n\r\n"
            "GET /test/files/index.html HTTP/1.1\r\nHost: t\r\n\r\n"
            "POST /test/files/game.wasm HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(wire.readToClose());
  const std::string &all = wire.received();
  EXPECT_EQ(wire.answers(), 4) << all;
  // "file:" and "game one.wasm" are 5 + 13 = 18 bytes, with the %20 counted as the one space it
  // stands for.
  EXPECT_NE(all.find("Cache-Control: public, max-age=31536000\r\nContent-Encoding: gzip\r\nContent-Length: 18\r\n"
                     "Content-Type: application/wasm\r\nKeep-Alive: timeout=60\r\n\r\nfile:game one.wasm"),
            std::string::npos)
      << all;
  // HEAD: the same headers, no body, so the next answer follows at once.
  EXPECT_NE(all.find("Content-Length: 14\r\nContent-Type: application/wasm\r\nKeep-Alive: timeout=60\r\n\r\nHTTP/1.1 200 OK\r\n"
                     "Content-Length: 2\r\n"),
            std::string::npos)
      << all;
  // The prefix was registered for GET alone, yet HEAD is offered with it.
  EXPECT_NE(all.find("405 Method Not Allowed\r\nAllow: GET, HEAD\r\n"), std::string::npos) << all;
}

// A server with short timers, so that the tests below wait for them briefly.
TestServerSetup shortTimers(std::function<void(ServerOptions &)> more = {}) {
  // `more` runs last, so a test can replace any of the three short timers, as the one with a
  // thousand connections does with idle.
  return {[more](ServerOptions &o) {
            o.connection.head = 300ms;
            o.connection.idle = 400ms;
            o.connection.body = 300ms;
            if (more) more(o);
          },
          {}};
}

TEST(ConnectionTimers, SlowHeadsAndBodiesAreCutOffWhileOthersAreServed) {
  TestServer server(Backend::sqlite, shortTimers());
  constexpr int kSlow = 100;
  std::vector<std::unique_ptr<Wire>> heads, bodies;
  for (int i = 0; i < kSlow; ++i) {
    heads.push_back(std::make_unique<Wire>(server.port()));
    // The blank line that would end the head is never sent.
    heads.back()->send("POST /side/velmora/user/init.php HTTP/1.1\r\nHost: t\r\n");
    bodies.push_back(std::make_unique<Wire>(server.port()));
    // The first 200 bytes reach past the head into the body but not to its end, so these
    // connections are cut by the body timer and not by the head timer.
    bodies.back()->send(post("user/register.php", registerBody()).substr(0, 200));
  }
  // Served while every slow client holds its connection.
  EXPECT_EQ(server.post("user/register.php", {{"app_ver", "1"}, {"platform", "Android"}}).status, 200);
  for (int i = 0; i < kSlow; ++i) {
    EXPECT_TRUE(heads[i]->readToClose());
    EXPECT_TRUE(bodies[i]->readToClose());
    EXPECT_EQ(heads[i]->received(), "") << "a half-received request gets no answer";
  }
  // Exactly one count per client in each metric: a connection cut by the wrong timer would move a
  // count from one to the other.
  EXPECT_EQ(metric(server, "velmora_request_head_timeouts_total"), kSlow);
  EXPECT_EQ(metric(server, "velmora_request_body_timeouts_total"), kSlow);
}

TEST(ConnectionTimers, HeldConnectionsAreAllAnsweredAndIdleOnesClosed) {
  // Idle is raised to 2 s so that the first connections are still open when the last of the
  // thousand has been made.
  TestServer server(Backend::sqlite, shortTimers([](ServerOptions &o) { o.connection.idle = 2s; }));
  constexpr int kHeld = 1000;
  std::vector<std::unique_ptr<Wire>> held;
  for (int i = 0; i < kHeld; ++i) {
    held.push_back(std::make_unique<Wire>(server.port()));
    ASSERT_TRUE(held.back()->connected());
  }
  // At least, not exactly: the request for the metrics may hold a connection too.
  EXPECT_GE(metric(server, "velmora_open_connections"), kHeld);
  // All requests are sent before any answer is read, so the server has them waiting together.
  for (auto &w : held) w->send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  int answered = 0;
  for (auto &w : held) answered += w->readUntil("{\"status\":\"ok\"}").find("200 OK") != std::string::npos;
  EXPECT_EQ(answered, kHeld);
  // Idle again: the keep-alive timer closes them without an answer.
  for (auto &w : held) EXPECT_TRUE(w->readToClose());
}

TEST(ConnectionLimits, ConnectionsBeyondTheCapAreClosedAtOnceAndCounted) {
  TestServer server(Backend::sqlite, {[](ServerOptions &o) { o.maxConnections = 4; }, {}});
  std::vector<std::unique_ptr<Wire>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Wire>(server.port()));
    held.back()->send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
    held.back()->readUntil("}");  // accepted and served: counted as open
  }
  Wire fourth(server.port());
  fourth.send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  fourth.readUntil("}");
  // The connect itself can succeed, since the system accepts it on the server's behalf; the
  // refusal shows as a close without a single byte.
  Wire fifth(server.port());
  EXPECT_TRUE(fifth.readToClose());
  EXPECT_EQ(fifth.received(), "");
  EXPECT_EQ(fourth.received().find("200 OK") != std::string::npos, true);
  // Asked over a connection that is already open, because with four held a new one would be
  // refused and would raise the count it wants to read.
  fourth.send("GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_NE(fourth.readUntil("velmora_worker_queue_depth").find("\nvelmora_connections_refused_total 1\n"), std::string::npos)
      << fourth.received();
}

// A route whose handler waits until the test lets it go: a request "in flight".
class Gate {
 public:
  // The gate never shuts again, so handlers that arrive later pass straight through.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Announces itself before it waits, so awaitArrivals() returns while the handler is certainly
  // running. Both sides wait on the same condition variable, hence notify_all. The 10 s limit lets
  // a failing test end instead of hanging.
  void arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, 10s, [&] { return open_; });
  }
  // Also returns, without a word, when the 10 s run out; the checks that follow in the test then
  // fail.
  void awaitArrivals(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return arrived_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};

TEST(WorkerPoolJobs, ASlowJobHoldsUpNoOtherAndAFullQueueRefuses) {
  Gate gate;
  // Two threads and room for two waiting jobs.
  WorkerPool pool(2, 2);
  ASSERT_TRUE(pool.trySubmit([&] { gate.arrive(); }));
  gate.awaitArrivals(1);
  std::promise<void> next;
  // One worker is held at the gate, so this job can only finish if the pool wakes the other one.
  ASSERT_TRUE(pool.trySubmit([&] { next.set_value(); }));
  EXPECT_EQ(next.get_future().wait_for(5s), std::future_status::ready) << "the idle worker was never woken";
  ASSERT_TRUE(pool.trySubmit([&] { gate.arrive(); }));
  gate.awaitArrivals(2);  // both workers busy: two jobs fit in the queue, the third does not
  std::atomic<int> ran{0};
  EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
  EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
  // Refused at once; trySubmit() must not wait for room, since nothing would make any before the
  // gate opens below.
  EXPECT_FALSE(pool.trySubmit([&] { ++ran; }));
  EXPECT_EQ(pool.depth(), 2u);
  // Must come before stop(), which waits for the two jobs held at the gate.
  gate.open();
  pool.stop();  // runs what is queued
  // The refused job must not have run, so the count is 2 and not 3.
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(pool.trySubmit([] {}));
}

void addBlockingRoute(HttpServer &http, Gate &gate) {
  RouteOptions onWorker;
  // Makes a worker run the handler, so blocking it uses up a worker while the I/O thread goes on
  // serving other requests.
  onWorker.worker = true;
  http.route("GET", "/test/blocking", [&gate](const HttpRequest &, Completion done) {
    gate.arrive();
    done(HttpResponse::json(200, R"({"result":"success"})"));
  }, onWorker);
}

TEST(ConnectionWorkers, AFullQueueAnswers503WithRetryAfter) {
  Gate gate;
  // With one worker and one place in the queue, the first request runs, the second waits and the
  // third has to be refused.
  TestServer server(Backend::sqlite, {[](ServerOptions &o) {
                                        o.workers = 1;
                                        o.queueLimit = 1;
                                      },
                                      [&gate](HttpServer &http) { addBlockingRoute(http, gate); }});
  Wire running(server.port()), queued(server.port()), refused(server.port());
  running.send("GET /test/blocking HTTP/1.1\r\nHost: t\r\n\r\n");
  // The first request must have left the queue before the second is sent, or the second could be
  // the one that finds it full.
  gate.awaitArrivals(1);
  queued.send("GET /test/blocking HTTP/1.1\r\nHost: t\r\n\r\n");
  // The queue holds one job; the next request finds it full (the blocking handler still runs, so
  // the queued job cannot have left it).
  for (int attempt = 0; attempt < 1000 && metric(server, "velmora_worker_queue_depth") < 1; ++attempt) std::this_thread::yield();
  // The gate is still shut, so this answer cannot come from the worker, which is busy.
  refused.send("GET /test/blocking HTTP/1.1\r\nHost: t\r\n\r\n");
  const std::string &busy = refused.readUntil("}");
  EXPECT_EQ(busy.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << busy;
  EXPECT_NE(busy.find("\r\nRetry-After: 1\r\n"), std::string::npos) << busy;
  EXPECT_NE(busy.find(R"("reason":"server busy")"), std::string::npos) << busy;
  // The refusal must not have cost the two accepted requests their answers.
  gate.open();
  EXPECT_NE(running.readUntil("}").find("200 OK"), std::string::npos);
  EXPECT_NE(queued.readUntil("}").find("200 OK"), std::string::npos);
}

// What a long-poll's waiting room would do: holds completions and answers them from its own thread.
class Later {
 public:
  // Takes the completion over, so the handler can return without having answered and its worker is
  // free again.
  void hold(EndpointCompletion done) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(done));
    changed_.notify_all();
  }
  void awaitWaiting(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return waiting_.size() >= n; });
  }
  /// Answers every waiting request from a thread of its own.
  void answerAll(std::function<void(EndpointCompletion &)> how) {
    // The list is emptied under the lock but answered outside it, so a request that arrives
    // meanwhile can still be held and stays for the next call.
    std::vector<EndpointCompletion> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(waiting_);
    }
    // Joined at once: the thread is there only so that the answer comes from a foreign one, and
    // every completion has been handled when this function returns. One that `how` does not call
    // is destroyed with the list.
    std::thread([all = std::move(all), how]() mutable {
      for (auto &done : all) how(done);
    }).join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EndpointCompletion> waiting_;
};

// The connection timers are 300 ms, well below the allowances the tests pass, so a poll that is
// cut early points to the wrong timer.
TestServerSetup longPoll(Later &later, std::chrono::milliseconds allowance) {
  return {[](ServerOptions &o) {
            o.connection.head = 300ms;
            o.connection.idle = 300ms;
          },
          [&later, allowance](HttpServer &http) {
            http.endpoint("test/wait.php", [&later](const Form &form, EndpointCompletion done) {
              // Checked before hold(), so that a form without the field gets its error at once
              // instead of waiting.
              form.required("device");
              later.hold(std::move(done));
            }, allowance);
          }};
}

TEST(AnswerLater, ALongPollOutlastsTheConnectionTimersAndIsAnsweredFromAnotherThread) {
  Later later;
  TestServer server(Backend::sqlite, longPoll(later, 5s));
  // Both are opened together, so once the idle one has been closed, the poll has been waiting for
  // about as long as that timer allows.
  Wire idle(server.port()), poll(server.port());
  poll.send(post("test/wait.php", gameBody({{"device", "d1"}}, kBoundary)));
  later.awaitWaiting(1);
  // The idle connection's timer has run out; the poll's connection has not been cut.
  EXPECT_TRUE(idle.readToClose());
  // If the second call reached the wire, its bytes would be taken for the reply to the next
  // request on this connection.
  later.answerAll([](EndpointCompletion &done) {
    Answer answer;
    answer.body = {{"result", "success"}, {"messages", nlohmann::ordered_json::array()}};
    done(answer);
    done(answer);  // a second answer is ignored
  });
  const std::string &answer = poll.readUntil("}");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"({"result":"success","messages":[]})"), std::string::npos) << answer;
  // The connection carries on as any other, and the form is checked as every endpoint's.
  poll.send(post("test/wait.php", gameBody({{"other", "x"}}, kBoundary)));
  // The 2 is a total for the connection: each of the two bodies holds one closing brace.
  EXPECT_NE(poll.readUntil("}", 2).find(R"("reason":"missing field: device")"), std::string::npos) << poll.received();
  // Being answered twice still counts as one request, and the form without its field is not among
  // the 200s.
  EXPECT_NE(server.get("/metrics").raw.find("velmora_requests_total{endpoint=\"test/wait.php\",status=\"200\"} 1"),
            std::string::npos);
}

TEST(AnswerLater, NoAnswerWithinTheAllowanceIs503AndADroppedCompletionIs500) {
  Later later;
  // The 500 ms allowance is well inside the client's 5 s read timeout, so the server gives up
  // first and the client sees its 503.
  TestServer server(Backend::sqlite, longPoll(later, 500ms));
  Wire slow(server.port());
  slow.send(post("test/wait.php", gameBody({{"device", "d1"}}, kBoundary)));
  const std::string &late = slow.readUntil("}");
  EXPECT_EQ(late.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << late;
  // The request has been answered, but the test still holds its completion; calling it now must
  // change nothing, and the connection stays usable for the request below.
  later.answerAll([](EndpointCompletion &done) { done(Answer{}); });  // too late: dropped
  slow.send(post("test/wait.php", gameBody({{"device", "d1"}}, kBoundary)));
  later.awaitWaiting(1);
  // The handler leaves the completion uncalled, and its destruction alone has to produce the 500,
  // or the client would wait until the allowance ran out.
  later.answerAll([](EndpointCompletion &) {});  // never answered, then let go
  EXPECT_NE(slow.readUntil("}", 2).find(R"("reason":"internal error")"), std::string::npos) << slow.received();
  // The 503 and the 500; the answer given too late added nothing.
  EXPECT_EQ(slow.answers(), 2) << slow.received();
}

TEST(ConnectionStop, IdleAndHalfReceivedCloseAtOnceWhileInFlightFinishes) {
  Gate gate;
  // Held by pointer so that another thread can destroy the server while this one goes on reading
  // from its clients.
  auto server = std::make_unique<TestServer>(Backend::sqlite, TestServerSetup{{}, [&gate](HttpServer &http) {
                                                                                addBlockingRoute(http, gate);
                                                                              }});
  Wire idle(server->port()), half(server->port()), inFlight(server->port());
  idle.send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  idle.readUntil("}");
  // No blank line follows, so the server has only part of a request.
  half.send("GET /healthz HTTP/1.1\r\nHost: t\r\n");
  inFlight.send("GET /test/blocking HTTP/1.1\r\nHost: t\r\n\r\n");
  // The request has to be inside its handler before the stop begins, otherwise it might be closed
  // like the other two.
  gate.awaitArrivals(1);
  // The stop runs on a thread of its own because it has to wait for the blocked handler, and only
  // this thread opens the gate.
  std::thread stopper([&] { server.reset(); });
  // Closed by the stop, long before their 60 s and 10 s timers.
  EXPECT_TRUE(idle.readToClose());
  // The gate is still shut, so these connections were closed without waiting for the request in
  // flight.
  EXPECT_TRUE(half.readToClose());
  EXPECT_EQ(half.received(), "");
  gate.open();
  EXPECT_TRUE(inFlight.readToClose());
  EXPECT_EQ(inFlight.received().rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << inFlight.received();
  // The client did not ask for a close; the stopping server announces it on its last answer.
  EXPECT_NE(inFlight.received().find("Connection: close\r\n"), std::string::npos);
  // Ends the stopper before the gate goes out of scope, since the handler uses the gate by
  // reference.
  stopper.join();
}

TEST(ConnectionStop, WithADrainIdleKeepAliveConnectionsAnswerALastRequestWithClose) {
  // Behind a load balancer: a request sent on an idle keep-alive connection just as the server
  // stops is answered, not met by a closed socket; new connections are refused meanwhile, so the
  // balancer sends them elsewhere.
  auto server = std::make_unique<TestServer>(Backend::sqlite, TestServerSetup{[](ServerOptions &o) {
    o.connection.stopIdle = 1500ms;
  }, {}});
  const int port = server->port();
  Wire idle(port);
  idle.send("GET /healthz/live HTTP/1.1\r\nHost: t\r\n\r\n");
  idle.readUntil("}");
  auto stopStarted = std::chrono::steady_clock::now();
  std::thread stopper([&] { server.reset(); });
  bool refused = false;
  for (int i = 0; i < 200 && !refused; ++i) {  // at most 2 s
    refused = !Wire(port, 100ms).connected();
    if (!refused) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(refused) << "the stopping server still accepts";
  idle.send("GET /healthz/live HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_TRUE(idle.readToClose());
  EXPECT_EQ(idle.answers(), 2) << idle.received();
  EXPECT_NE(idle.received().rfind("Connection: close\r\n"), std::string::npos) << idle.received();
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopStarted, 5s);
}

}  // namespace
}  // namespace velmora::server::test
