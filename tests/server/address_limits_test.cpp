// What needs no account is limited per client address: registrations and push devices per
// minute, connections at once, tags per device. Each limit answers 429 with Retry-After and lets
// the client in again once its minute is over or a slot is free.
#include "server/http/address_limits.h"
#include "tests/server/test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::server::test {
namespace {

GameConfig limited(const nlohmann::json &limits) { return GameConfig::fromJson({{"limits", limits}}); }

// The answer's status and Retry-After, read with the game's own body.
std::pair<int, std::string> postWithHeaders(int port, const std::string &path, const Fields &fields) {
  httplib::Client client("127.0.0.1", port);
  auto r = client.Post(("/side/velmora/" + path).c_str(), gameBody(fields, kBoundary),
                       ("multipart/form-data; boundary=" + kBoundary).c_str());
  if (!r) return {0, ""};
  return {r->status, r->get_header_value("Retry-After")};
}

TEST(AddressLimits, RegistrationsAndPushDevicesPerMinuteAnswer429UntilTheMinuteIsOver) {
  TestServer server(Backend::sqlite, limited({{"registrations_per_minute", 3}, {"push_devices_per_minute", 2}}));
  const Fields player = {{"app_ver", "1"}, {"platform", "Android"}};
  const Fields device = {{"app_key", GameConfig::defaults().pushAppKey}, {"sender", "1"}, {"platform", "Android"}};
  struct Case {
    const char *path;
    const Fields &fields;
    int allowed;
  };
  for (const Case &c : {Case{"user/register.php", player, 3}, Case{"push/register", device, 2}}) {
    SCOPED_TRACE(c.path);
    for (int i = 0; i < c.allowed; ++i) EXPECT_EQ(server.post(c.path, c.fields).status, 200) << i;
    auto [status, retryAfter] = postWithHeaders(server.port(), c.path, c.fields);
    EXPECT_EQ(status, 429);
    ASSERT_FALSE(retryAfter.empty());
    EXPECT_GE(std::stoi(retryAfter), 1);
    EXPECT_LE(std::stoi(retryAfter), 60);
    Reply refused = server.post(c.path, c.fields);
    EXPECT_EQ(refused.body, (nlohmann::json{{"result", "error"}, {"reason", "too many requests"}}));
  }
  // The players it made are not limited, and a new minute lets new ones in.
  EXPECT_THROW(server.registerPlayer(), std::runtime_error) << "the minute is used up";
  server.advanceClock(60);
  EXPECT_EQ(server.post("user/register.php", player).status, 200);
  EXPECT_EQ(server.post("push/register", device).status, 200);
}

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Sends a health check and reads until the server closes or has answered it.
std::string ask(int fd) {
  const std::string head = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::string got;
  char buffer[4096];
  while (got.find("}") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(AddressLimits, OneAddressHoldsItsShareOfConnectionsAndNoMore) {
  TestServer server(Backend::sqlite, limited({{"connections_per_address", 2}}));
  const int first = connectTo(server.port());
  const int second = connectTo(server.port());
  EXPECT_NE(ask(first).find("200 OK"), std::string::npos);
  EXPECT_NE(ask(second).find("200 OK"), std::string::npos);
  const int third = connectTo(server.port());
  const std::string refused = ask(third);
  EXPECT_EQ(refused.rfind("HTTP/1.1 429", 0), 0u) << refused;
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos);
  EXPECT_NE(refused.find(R"({"result":"error","reason":"too many connections"})"), std::string::npos) << refused;
  ::close(third);
  // A slot given back is free again (the server notices the close asynchronously).
  ::close(first);
  std::string again;
  for (int i = 0; i < 100 && again.find("200 OK") == std::string::npos; ++i) {
    const int next = connectTo(server.port());
    again = ask(next);
    ::close(next);
    if (again.find("200 OK") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(again.find("200 OK"), std::string::npos) << again;
  ::close(second);
}

TEST(AddressLimits, TagsPerDeviceAndNegativeLimitsComeFromTheConfiguration) {
  TestServer server(Backend::sqlite, limited({{"push_tags_per_device", 2}}));
  Reply device = server.post("push/register", {{"app_key", GameConfig::defaults().pushAppKey}, {"platform", "Android"}});
  ASSERT_EQ(device.status, 200) << device.raw;
  const Fields session = {{"push_id", device.body["push_id"]}, {"push_token", device.body["push_token"]}};
  Fields two = session, three = session;
  two.emplace_back("tags", R"({"a":"1","b":"2"})");
  three.emplace_back("tags", R"({"c":"3"})");
  EXPECT_EQ(server.post("push/send_tags", two).body["result"], "success");
  EXPECT_NE(server.post("push/send_tags", three).body["result"], "success") << "a third tag is over the limit";
  for (const char *key : {"registrations_per_minute", "push_devices_per_minute", "connections_per_address"}) {
    EXPECT_THROW(limited({{key, -1}}), std::invalid_argument) << key;
    EXPECT_NO_THROW(limited({{key, 0}})) << key << ": 0 is no limit";
  }
  EXPECT_THROW(limited({{"push_tags_per_device", 0}}), std::invalid_argument);
}

TEST(AddressLimits, AddressesAreCountedApartAndZeroMeansNoLimit) {
  AddressLimits limits({.registrationsPerMinute = 1, .pushDevicesPerMinute = 0, .connectionsPerAddress = 1});
  EXPECT_EQ(limits.request("user/register.php", "10.0.0.1", 100), 0);
  EXPECT_EQ(limits.request("user/register.php", "10.0.0.1", 130), 30) << "Retry-After: the rest of its minute";
  EXPECT_EQ(limits.request("user/register.php", "10.0.0.2", 130), 0) << "another address";
  EXPECT_EQ(limits.request("user/init.php", "10.0.0.1", 130), 0) << "not a limited endpoint";
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(limits.request("push/register", "10.0.0.1", 130), 0);
  EXPECT_EQ(limits.request("user/register.php", "10.0.0.1", 160), 0);
  EXPECT_TRUE(limits.openConnection("10.0.0.1"));
  EXPECT_FALSE(limits.openConnection("10.0.0.1"));
  EXPECT_TRUE(limits.openConnection("10.0.0.2"));
  limits.closeConnection("10.0.0.1");
  EXPECT_EQ(limits.connections("10.0.0.1"), 0);
  EXPECT_TRUE(limits.openConnection("10.0.0.1"));
}

}  // namespace
}  // namespace velmora::server::test
