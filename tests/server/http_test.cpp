// The HTTP side that does not depend on the database: refusals of malformed requests, the pages and
// files the game opens, health and metrics.
#include "server/http/auth.h"
#include "tests/server/test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::server::test {
namespace {

using nlohmann::json;

class Http : public ::testing::Test {
 protected:
  TestServer server{Backend::sqlite};
};

// Compares the whole JSON body, so an extra or missing key fails as well as a changed reason. The
// GETs at the end cover a wrong method on an endpoint and a path outside the game's prefix.
TEST_F(Http, MalformedRequestsGetJsonErrors) {
  const std::string multipart = "multipart/form-data; boundary=" + kBoundary;
  struct Case {
    const char *label;
    std::string path, body, contentType;
    int status;
    std::string reason;
  };
  // In the truncated row the body has 59 bytes plus the 45 of kBoundary before its closing line,
  // 104 in all. Keeping 70 + 45 = 115 leaves CR LF, two dashes and seven characters of the
  // boundary, so the field is complete but the closing line is not. The too_large row is one byte
  // over the limit.
  const Case cases[] = {
      {"not_multipart", "user/register.php", "app_ver=1", "application/x-www-form-urlencoded", 400,
       "bad multipart: Content-Type is not multipart/form-data with a boundary"},
      {"no_boundary", "user/register.php", gameBody({{"a", "1"}}, kBoundary), "multipart/form-data", 400,
       "bad multipart: Content-Type is not multipart/form-data with a boundary"},
      {"garbage", "user/register.php", "\x01\x02garbage", multipart, 400, "bad multipart: no boundary line"},
      {"truncated", "user/register.php", gameBody({{"app_ver", "1"}}, kBoundary).substr(0, 70 + kBoundary.size()), multipart, 400,
       "bad multipart: missing closing boundary"},
      {"too_large", "user/register.php", std::string(64 * 1024 + 1, 'x'), multipart, 413,
       "body too large (max 65536 bytes)"},
      {"unknown_endpoint", "user/delete.php", gameBody({}, kBoundary), multipart, 404, "not found"},
  };
  for (const Case &c : cases) {
    Reply r = server.postRaw(c.path, c.body, c.contentType);
    EXPECT_EQ(r.status, c.status) << c.label;
    EXPECT_EQ(r.contentType, "application/json; charset=utf-8") << c.label;
    EXPECT_EQ(r.body, (json{{"result", "error"}, {"reason", c.reason}})) << c.label << ": " << r.raw;
  }
  Reply get = server.get("/side/velmora/user/init.php");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body["reason"], "method not allowed");
  EXPECT_EQ(server.get("/elsewhere").body["reason"], "not found");
}

TEST_F(Http, ABodyOfExactlyTheLimitIsRead) {
  Fields fields = {{"app_ver", "1"}, {"platform", "Android"}, {"pad", ""}};
  std::size_t size = gameBody(fields, kBoundary).size();
  // The size is measured with an empty pad, then filled up to 65536. Each 'p' adds exactly one
  // byte, because normalisation changes only CR and LF.
  fields[2].second = std::string(64 * 1024 - size, 'p');
  Reply r = server.post("user/register.php", fields);
  EXPECT_EQ(r.status, 200) << r.raw;
}

TEST_F(Http, SharePagesAndTheLineHandOver) {
  Reply sc = server.get("/side/velmora/sc.php?s=ab1");
  EXPECT_EQ(sc.status, 200);
  EXPECT_EQ(sc.contentType, "text/html; charset=utf-8");
  EXPECT_NE(sc.raw.find("og:title"), std::string::npos);
  EXPECT_NE(sc.raw.find(server.publicBase() + "store.php"), std::string::npos);
  EXPECT_EQ(server.get("/side/velmora/store.php").status, 200);

  Reply line = server.get("/side/velmora/line.php?line_message=%E5%A5%BD%3Cscript%3E%22%20%26x");
  EXPECT_EQ(line.status, 200);
  EXPECT_NE(line.raw.find("line://msg/text/%E5%A5%BD%3Cscript%3E%22%20%26x"), std::string::npos) << line.raw;
  EXPECT_NE(line.raw.find("好&lt;script&gt;&quot; &amp;x"), std::string::npos);
  EXPECT_EQ(line.raw.find("<script>\""), std::string::npos);
  EXPECT_EQ(server.get("/side/velmora/line.php").status, 400);
}

TEST_F(Http, ReviewPictureAlsoAnswersTheDoubleSlash) {
  for (const char *path : {"/side/velmora/assets/review_popup.jpg", "/side/velmora//assets/review_popup.jpg"}) {
    Reply r = server.get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.contentType, "image/jpeg");
    // Checked first so that the comparison below has three bytes to read; JPEG data begins with FF
    // D8 FF.
    ASSERT_GT(r.raw.size(), 3u);
    EXPECT_EQ(r.raw.substr(0, 3), "\xFF\xD8\xFF");
  }
}

// The page's link carries a solt and a hash, and the hash must be the SHA-256 of the session
// followed by that solt, so the test can recompute it. A session holding markup, or none at all,
// gets 400.
TEST_F(Http, RewardedVideoPageProvesTheSession) {
  Reply r = server.get("/side/velmora/ads/video.html?session=k3x9q2a");
  ASSERT_EQ(r.status, 200);
  auto at = r.raw.find("velmora://open?solt=");
  ASSERT_NE(at, std::string::npos) << r.raw;
  // The prefix searched for is 20 characters long, so rest begins at the solt's value, which runs
  // to the next ampersand. A SHA-256 in hex is 64 characters. The assertion above has to be fatal:
  // npos + 20 would wrap round to 19.
  std::string rest = r.raw.substr(at + 20);
  std::string solt = rest.substr(0, rest.find('&'));
  auto hashAt = rest.find("hash=");
  std::string hash = rest.substr(hashAt + 5, 64);
  EXPECT_EQ(hash, sha256Hex("k3x9q2a" + solt));
  EXPECT_EQ(server.get("/side/velmora/ads/video.html?session=k3x9q2a").raw.find(solt), std::string::npos)
      << "every page draws a fresh solt";
  EXPECT_EQ(server.get("/side/velmora/ads/video.html?session=%3Cb%3E").status, 400);
  EXPECT_EQ(server.get("/side/velmora/ads/video.html").status, 400);
}

// Close links must stay a bare fragment, and store links must start with the server's public base.
// The slot is passed on as "from", and one that decodes to markup must come out percent-encoded
// again.
TEST_F(Http, AdPagesFollowTheWebViewLinkRules) {
  auto page = [&](const std::string &p) { return server.get("/side/velmora/ads/" + p).raw; };
  const std::string store = server.publicBase() + "store.php";
  std::string interstitial = page("house/interstitial.html");
  EXPECT_NE(interstitial.find("href=\"#close\""), std::string::npos);  // resolves to ...interstitial.html#close
  EXPECT_NE(interstitial.find("href=\"" + store + "?"), std::string::npos);
  EXPECT_NE(page("house/wall.html").find("href=\"#close\""), std::string::npos);
  EXPECT_NE(page("house/affiliate.html").find("store.php?product="), std::string::npos);
  EXPECT_NE(page("house/pellow.html").find(store), std::string::npos);
  EXPECT_NE(page("banner.html?slot=footer").find(store + "?from=footer"), std::string::npos);
  EXPECT_NE(page("icon.html?slot=%3Cx%3E").find("from=%3Cx%3E"), std::string::npos);
  EXPECT_EQ(server.get("/side/velmora/ads/house/other.html").status, 404);
}

// The register call lacks platform and gets 400; the init call brings a bad token and counts as
// unauthorized. Both must come before the read of /metrics, which reports what has been served so
// far.
TEST_F(Http, HealthAndMetrics) {
  EXPECT_EQ(server.get("/healthz").body, (json{{"status", "ok"}}));
  server.post("user/register.php", {{"app_ver", "1"}});
  server.post("user/init.php", {{"uid", "1"}, {"token", "bad"}});
  std::string m = server.get("/metrics").raw;
  EXPECT_NE(m.find("velmora_requests_total{endpoint=\"user/register.php\",status=\"400\"} 1"), std::string::npos) << m;
  EXPECT_NE(m.find("velmora_errors_total{endpoint=\"user/init.php\",reason=\"unauthorized\"} 1"), std::string::npos);
  EXPECT_NE(m.find("velmora_request_duration_seconds_count{endpoint=\"user/init.php\"} 1"), std::string::npos);
}

// A raw TCP connection to the test server, for what an HTTP client library hides.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    // Limits each recv to 10 s, so a server that stays silent fails the test instead of hanging
    // it.
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() { ::close(fd_); }

  void send(const std::string &data) const { ASSERT_EQ(::send(fd_, data.data(), data.size(), 0), static_cast<ssize_t>(data.size())); }

  /// Reads until `text` has arrived `times` times, or the peer closes, or 10 s pass.
  std::string readUntil(const std::string &text, int times = 1) {
    // Counts over everything received since the connection opened, not just the newest bytes. Text
    // split between two recv calls is therefore found, and the wanted number is a running total
    // that includes earlier answers.
    auto count = [&] {
      int n = 0;
      for (std::size_t at = 0; (at = received_.find(text, at)) != std::string::npos; at += text.size()) ++n;
      return n;
    };
    char buf[4096];
    while (count() < times) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero means the peer closed, a negative value an error or the timeout. The caller gets what
      // has arrived so far and must check it.
      if (n <= 0) break;
      received_.append(buf, static_cast<std::size_t>(n));
    }
    return received_;
  }

 private:
  int fd_;
  std::string received_;
};

// Each extra header must end in CR LF, since the blank line that closes the headers follows
// directly. Content-Length comes from the body passed in, so an empty one says 0.
std::string rawPost(const std::string &path, const std::string &body, const std::string &extraHeaders = "") {
  return "POST /side/velmora/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
         kBoundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// Three requests go out in one write. Each search starts after the previous hit, so the answers
// must come in request order: two registrations, then a list refused for want of uid. The later
// steps also need the connection to stay open after that 400.
TEST_F(Http, OneConnectionCarriesPipelinedRequestsAndTheContinueStep) {
  const std::string body = gameBody({{"app_ver", "1"}, {"platform", "Android"}}, kBoundary);
  RawConnection c(server.port());
  c.send(rawPost("user/register.php", body) + rawPost("user/register.php", body) + rawPost("store/list.php", body));
  std::string answers = c.readUntil("\"result\":", 3);
  std::size_t first = answers.find("HTTP/1.1 200 OK\r\n");
  std::size_t second = answers.find("HTTP/1.1 200 OK\r\n", first + 1);
  std::size_t third = answers.find("HTTP/1.1 400 Bad Request\r\n", second + 1);
  ASSERT_NE(first, std::string::npos) << answers;
  ASSERT_NE(second, std::string::npos) << answers;
  ASSERT_NE(third, std::string::npos) << answers;
  EXPECT_NE(answers.find("\"reason\":\"missing field: uid\"", third), std::string::npos) << answers;

  // A client that asks before it sends the body gets the go-ahead, then the answer, on the same
  // connection as before.
  std::string head = rawPost("user/register.php", "", "Expect: 100-continue\r\n");
  // Replaces the 17 characters of "Content-Length: 0" with the real size, as the body follows
  // separately after the go-ahead.
  head.replace(head.find("Content-Length: 0"), 17, "Content-Length: " + std::to_string(body.size()));
  c.send(head);
  EXPECT_NE(c.readUntil("HTTP/1.1 100 Continue\r\n\r\n").find("HTTP/1.1 100 Continue\r\n\r\n"), std::string::npos);
  c.send(body);
  // Three, because the two 200 lines of the pipelined requests are still in the buffer. For the
  // same reason the search below starts at the 100 Continue, past the earlier register answers.
  std::string all = c.readUntil("HTTP/1.1 200 OK\r\n", 3);
  EXPECT_NE(all.find("\"type\":\"register\"", all.find("HTTP/1.1 100 Continue")), std::string::npos) << all;
}

TEST(HttpStop, DoesNotWaitForIdleKeepAliveConnections) {
  auto server = std::make_unique<TestServer>(Backend::sqlite);
  RawConnection idle(server->port());
  idle.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(idle.readUntil("{\"status\":\"ok\"}").find("200 OK"), std::string::npos);
  // The connection now waits for its next request; stopping must not wait out its 5 s keep-alive.
  auto start = std::chrono::steady_clock::now();
  // Destroys the server while the client's socket is still open, which is why it is held by a
  // unique_ptr.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(GameConfigFile, OverridesKeyByKeyAndNamesWrongTypes) {
  GameConfig c = GameConfig::fromJson(json::parse(
      R"({"rules":{"start_item":5,"profile":{"recovery_time":4}},"ads":{"slots":[{"type":"footer","service":"admob"}]}})"));
  EXPECT_EQ(c.startItem, 5);
  EXPECT_EQ(c.profile["recovery_time"], 4);
  EXPECT_EQ(c.profile["page_interval"], 10);
  ASSERT_EQ(c.adSlots.size(), 1u);
  EXPECT_EQ(c.adSlots[0].service, "admob");
  EXPECT_EQ(c.shareGrant, 1);
  try {
    GameConfig::fromJson(json::parse(R"({"ads":{"hidden_wall":0}})"));
    FAIL() << "a number for hidden_wall must be refused";
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), "configuration: ads.hidden_wall must be true or false");
  }
  EXPECT_THROW(GameConfig::fromJson(json::parse(R"({"rules":{"start_item":"3"}})")), std::invalid_argument);
  // A slot may be for some platforms only.
  GameConfig p = GameConfig::fromJson(json::parse(
      R"({"ads":{"slots":[{"type":"rewardedVideo","service":"nend","url":"ads/video.html","platforms":["Android"]}]}})"));
  ASSERT_EQ(p.adSlots.size(), 1u);
  EXPECT_TRUE(p.adSlots[0].servesPlatform("Android"));
  EXPECT_FALSE(p.adSlots[0].servesPlatform("iPhone OS"));
  for (const char *bad : {R"({"ads":{"slots":[{"type":"x","service":"nend","platforms":"Android"}]}})",
                          R"({"ads":{"slots":[{"type":"x","service":"nend","platforms":[1]}]}})"}) {
    EXPECT_THROW(GameConfig::fromJson(json::parse(bad)), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace velmora::server::test
