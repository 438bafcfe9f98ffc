// Large answers to slow clients: the write limit counts time without progress, so a phone on a slow
// link gets a whole file that takes many limits to send, while a client that stops reading is cut
// off; and the browser build's files answer byte ranges, so a cut download resumes. Raw sockets on
// loopback; every wait is bounded.
#include "server/pages/web_range.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace velmora::server::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBig = 8u << 20;  // well beyond what the kernel's buffers hold on loopback

std::string bigFile() {
  std::string bytes(kBig, '\0');
  std::mt19937 random(28);
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A client with a small receive window that reads at the pace it is told.
class SlowClient {
 public:
  explicit SlowClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    int window = 64 * 1024;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  }
  ~SlowClient() { ::close(fd_); }
  SlowClient(const SlowClient &) = delete;
  SlowClient &operator=(const SlowClient &) = delete;

  bool get(const std::string &path) const {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
    return connected_ && ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  /// Reads `chunk` bytes, then pauses `pause`, until the server closes or `limit` passes.
  void readAll(std::size_t chunk, std::chrono::milliseconds pause, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    std::vector<char> buf(chunk);
    while (Clock::now() < end) {
      std::size_t got = 0;
      while (got < chunk) {
        ssize_t n = ::recv(fd_, buf.data(), chunk - got, 0);
        if (n <= 0) return;
        received_.append(buf.data(), static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
      }
      std::this_thread::sleep_for(pause);
    }
  }
  const std::string &received() const { return received_; }
  std::string body() const {
    auto at = received_.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : received_.substr(at + 4);
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

class SlowDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("velmora-slow-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::ofstream(root / "velmora.data", std::ios::binary) << file;
    std::ofstream(root / "index.html", std::ios::binary) << "<!doctype html>page";
    server = std::make_unique<TestServer>(
        Backend::sqlite, TestServerSetup{[this](ServerOptions &o) {
                                           o.connection.write = 400ms;
                                           o.webRoot = root.string();
                                         },
                                         [this](HttpServer &http) {
                                           // The same file answered on the I/O thread (web files come from a worker).
                                           http.route("GET", "/test/big", [this](const HttpRequest &, Completion done) {
                                             HttpResponse r;
                                             r.contentType = "application/octet-stream";
                                             r.body = file;
                                             done(std::move(r));
                                           });
                                         }});
  }
  void TearDown() override {
    server.reset();
    std::filesystem::remove_all(root);
  }
  std::filesystem::path root;
  std::string file = bigFile();
  std::unique_ptr<TestServer> server;
};

const char *const kPaths[] = {"/side/velmora/play/velmora.data", "/test/big"};

TEST_F(SlowDownload, a_slow_reader_gets_the_whole_answer_long_after_the_write_limit) {
  for (const char *path : kPaths) {
    SCOPED_TRACE(path);
    SlowClient client(server->port());
    ASSERT_TRUE(client.get(path));
    const auto began = Clock::now();
    // 128 KB every 50 ms, steadily, as a phone's link takes it: about 3 s for the file, many
    // write limits; the kernel's large send buffer wakes the server's writer only now and then.
    client.readAll(128 * 1024, 50ms, 20s);
    EXPECT_GT(Clock::now() - began, 1s) << "the reader was not slow enough to need the limit's extension";
    EXPECT_NE(client.received().find("HTTP/1.1 200 OK\r\n"), std::string::npos);
    EXPECT_TRUE(client.body() == file) << "got " << client.body().size() << " of " << file.size() << " bytes";
  }
}

TEST_F(SlowDownload, a_reader_that_stops_is_cut_off_after_the_write_limit) {
  for (const char *path : kPaths) {
    SCOPED_TRACE(path);
    SlowClient client(server->port());
    ASSERT_TRUE(client.get(path));
    std::this_thread::sleep_for(1500ms);  // reads nothing for almost four limits
    client.readAll(1 << 20, 0ms, 10s);
    EXPECT_LT(client.body().size(), file.size()) << "a stalled reader still got everything";
  }
  // Served as before meanwhile.
  EXPECT_EQ(server->get("/healthz").status, 200);
}

TEST(ByteRanges, a_single_range_is_read_from_the_header) {
  struct Case {
    const char *header;
    bool found;
    std::uint64_t first, last;
    bool unsatisfiable;
  } cases[] = {
      {"bytes=0-", true, 0, 99, false},         {"bytes=10-19", true, 10, 19, false},
      {"bytes=90-500", true, 90, 99, false},    {"bytes=-30", true, 70, 99, false},
      {"bytes=-500", true, 0, 99, false},       {" bytes = 5 - 6 ", false, 0, 0, false},
      {"bytes=100-", false, 0, 0, true},        {"bytes=-0", false, 0, 0, true},
      {"bytes=0-1,5-6", false, 0, 0, false},    {"bytes=7-3", false, 0, 0, false},
      {"bytes=a-3", false, 0, 0, false},        {"items=0-3", false, 0, 0, false},
      {"bytes=-", false, 0, 0, false},          {"bytes=99999999999999999999999-", false, 0, 0, false},
      {"", false, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.header);
    bool unsatisfiable = false;
    auto range = parseByteRange(c.header, 100, unsatisfiable);
    EXPECT_EQ(range.has_value(), c.found);
    EXPECT_EQ(unsatisfiable, c.unsatisfiable);
    if (range && c.found) {
      EXPECT_EQ(range->first, c.first);
      EXPECT_EQ(range->last, c.last);
    }
  }
}

TEST_F(SlowDownload, a_cut_download_resumes_with_a_range_of_the_plain_file) {
  // A gzip copy exists, but a range is always of the plain file, whatever the browser accepts.
  std::ofstream(root / "velmora.data.gz", std::ios::binary) << "not the plain bytes";
  httplib::Client http("127.0.0.1", server->port());
  http.set_decompress(false);  // the gzip copy here is a stand-in, not gzip
  auto whole = http.Get("/side/velmora/play/velmora.data", {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");
  const std::string tag = whole->get_header_value("ETag");
  ASSERT_FALSE(tag.empty());

  auto rest = http.Get("/side/velmora/play/velmora.data",
                       {{"Range", "bytes=5000000-"}, {"If-Range", tag}, {"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->status, 206);
  EXPECT_EQ(rest->get_header_value("Content-Range"), "bytes 5000000-" + std::to_string(kBig - 1) + "/" + std::to_string(kBig));
  EXPECT_EQ(rest->get_header_value("Content-Encoding"), "");
  EXPECT_TRUE(rest->body == file.substr(5000000));

  // The first answer was the gzip copy: its tag guards the resume of the plain bytes as well.
  auto coded = http.Get("/side/velmora/play/velmora.data", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(coded);
  const std::string codedTag = coded->get_header_value("ETag");
  EXPECT_NE(codedTag, tag);
  auto resumed = http.Get("/side/velmora/play/velmora.data", {{"Range", "bytes=7000000-"}, {"If-Range", codedTag}});
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->status, 206);
  EXPECT_TRUE(resumed->body == file.substr(7000000));

  // Another build of the file meanwhile: the whole new file, not a piece of it.
  auto changed = http.Get("/side/velmora/play/velmora.data", {{"Range", "bytes=5000000-"}, {"If-Range", "\"old-build\""}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body.size(), kBig);

  auto past = http.Get("/side/velmora/play/velmora.data", {{"Range", "bytes=" + std::to_string(kBig) + "-"}});
  ASSERT_TRUE(past);
  EXPECT_EQ(past->status, 416);
  EXPECT_EQ(past->get_header_value("Content-Range"), "bytes */" + std::to_string(kBig));
}

}  // namespace
}  // namespace velmora::server::test
