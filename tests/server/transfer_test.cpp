// The saved progress and the one-time transfer code over HTTP, against SQLite and PostgreSQL alike.
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

namespace velmora::server::test {
namespace {

using nlohmann::json;

// A POST to the test server from a loopback address of the test's own (127.0.0.0/8): wrong tries
// are counted per address, and the PostgreSQL database is shared by every test process.
Reply postFrom(const std::string &source, int port, const std::string &path, const Fields &fields) {
  const std::string body = gameBody(fields, kBoundary);
  const std::string request = "POST /side/velmora/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                              "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 ||
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    throw std::runtime_error("cannot post from " + source);
  }
  std::string answer;
  char buffer[8192];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  Reply reply;
  if (answer.size() > 12) reply.status = std::stoi(answer.substr(9, 3));
  std::size_t head = answer.find("\r\n\r\n");
  reply.raw = head == std::string::npos ? std::string() : answer.substr(head + 4);
  reply.body = json::parse(reply.raw, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

const json kDocuments = {
    {"playerInfo.txt", {{"storyPhase", 3}, {"level", 3}, {"rarity", 12}}},
    {"doll_data.txt", json::array({{{"id", 1}, {"num", 4}, {"unlock", 1}}, {{"id", "2"}, {"num", 0}}})},
    {"story_data.txt", json::array({{{"id", 1}, {"unlock", 1}}})},
    {"avatar_data.txt", json::array({{{"id", 1}, {"unlock", 1}}})},
};

class Transfer : public ::testing::TestWithParam<Backend> {
 protected:
  // The PostgreSQL database is shared by every test process, and wrong tries are counted in it
  // per address: each test plays at a virtual time of its own, from an address of its own.
  void SetUp() override {
    server = std::make_unique<TestServer>(GetParam());
    static const std::hash<std::string> hash;
    const std::size_t mine = hash(::testing::UnitTest::GetInstance()->current_test_info()->name());
    server->advanceClock(static_cast<std::int64_t>(mine % 1'000'000 * 1000));
    address = "127." + std::to_string(mine / 7 % 250 + 1) + "." + std::to_string(mine / 1931 % 250 + 1) + "." +
              std::to_string(mine / 503 % 250 + 1);
  }

  Reply save(const Player &p, std::int64_t replaces, const std::string &documents) {
    return server->post("transfer/save.php",
                        server->withSession(p, {{"version", std::to_string(replaces)}, {"documents", documents}}));
  }
  Reply issue(const Player &p) { return server->post("transfer/issue.php", server->withSession(p)); }
  Reply redeem(const Player &p, const std::string &code, const std::string &claim = "") {
    Fields more{{"code", code}};
    if (!claim.empty()) more.emplace_back("claim", claim);
    return postFrom(address, server->port(), "transfer/redeem.php", server->withSession(p, more));
  }
  // A player with a saved snapshot and a code for it.
  std::pair<Player, std::string> playerWithCode() {
    Player p = server->registerPlayer();
    EXPECT_EQ(save(p, 0, kDocuments.dump()).status, 200);
    Reply code = issue(p);
    EXPECT_EQ(code.status, 200) << code.raw;
    return {p, code.body.value("code", "")};
  }
  std::string reason(const Reply &r) { return r.body.is_object() ? r.body.value("reason", "") : r.raw; }

  std::unique_ptr<TestServer> server;
  std::string address;  // where this test's code entries come from
};

TEST_P(Transfer, SnapshotsAreVersionedAndAnOlderOneNeverReplacesANewerOne) {
  Player p = server->registerPlayer();
  Reply first = save(p, 0, kDocuments.dump());
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body, (json{{"result", "success"}, {"version", 1}}));
  json later = kDocuments;
  later["playerInfo.txt"]["storyPhase"] = 4;
  EXPECT_EQ(save(p, 1, later.dump()).body["version"], 2);

  // A late retry of the first save, and a second first save, both replace version 1 or nothing.
  for (std::int64_t stale : {0, 1}) {
    Reply r = save(p, stale, kDocuments.dump());
    EXPECT_EQ(r.status, 409) << stale;
    EXPECT_EQ(reason(r), "stale snapshot");
    EXPECT_EQ(r.body["version"], 2);
  }
  std::optional<SnapshotRecord> stored = server->store().snapshot(std::stoll(p.uid));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, 2);
  EXPECT_EQ(json::parse(stored->documents), later);
}

TEST_P(Transfer, AMalformedOrOversizedSnapshotIsRefusedAndTheStoredOneKept) {
  Player p = server->registerPlayer();
  ASSERT_EQ(save(p, 0, kDocuments.dump()).status, 200);
  json noRecord = kDocuments;
  noRecord.erase("playerInfo.txt");
  json cache = kDocuments;
  cache["charge_data.txt"] = json::array({{{"id", 1}}});
  json emptyStories = kDocuments;
  emptyStories["story_data.txt"] = json::array();
  json iconWithoutId = kDocuments;
  iconWithoutId["doll_data.txt"] = json::array({{{"num", 1}}});
  json recordAsList = kDocuments;
  recordAsList["playerInfo.txt"] = json::array({1});
  struct Case {
    std::string documents;
    std::string reason;
  } cases[] = {
      {"{\"playerInfo.txt\":", "invalid field: documents (not JSON)"},
      {"[1,2]", "invalid field: documents (not a JSON object)"},
      {noRecord.dump(), "invalid field: documents (no playerInfo.txt)"},
      {cache.dump(), "invalid field: documents (unknown document \"charge_data.txt\")"},
      {emptyStories.dump(), "invalid field: documents (story_data.txt is not a non-empty list of objects)"},
      {iconWithoutId.dump(), "invalid field: documents (doll_data.txt is not a list of icons with ids)"},
      {recordAsList.dump(), "invalid field: documents (playerInfo.txt is not an object)"},
      {json{{"playerInfo.txt", {{"note", std::string(256 * 1024, 'x')}}}}.dump(),
       "field too long: documents (max 262144 bytes)"},
  };
  for (const Case &c : cases) {
    Reply r = save(p, 1, c.documents);
    EXPECT_EQ(r.status, 400) << c.reason;
    EXPECT_EQ(reason(r), c.reason);
  }
  EXPECT_EQ(server->store().snapshot(std::stoll(p.uid))->documents, kDocuments.dump());

  // Larger than any other endpoint's body, still within the snapshot's bound.
  json big = kDocuments;
  big["playerInfo.txt"]["note"] = std::string(200 * 1024, 'x');
  Reply r = save(p, 1, big.dump());
  EXPECT_EQ(r.status, 200) << r.raw.substr(0, 200);
  EXPECT_EQ(r.body["version"], 2);
}

// The snapshot's endpoint alone takes a body larger than the others' 64 KiB, and only up to its bound.
TEST_P(Transfer, OnlyTheSnapshotTakesALargerBody) {
  Player p = server->registerPlayer();
  auto bodyOf = [&](std::size_t bytes) {
    return gameBody(server->withSession(p, {{"version", "0"}, {"documents", std::string(bytes, 'x')}}), kBoundary);
  };
  const std::string type = "multipart/form-data; boundary=" + kBoundary;
  Reply tooLarge = server->postRaw("transfer/save.php", bodyOf(300 * 1024), type);
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(reason(tooLarge), "body too large (max 278528 bytes)");
  Reply elsewhere = server->postRaw("user/init.php", bodyOf(100 * 1024), type);
  EXPECT_EQ(elsewhere.status, 413);
  EXPECT_EQ(reason(elsewhere), "body too large (max 65536 bytes)");
}

TEST_P(Transfer, ACodeMovesTheProgressAndTheIdentityOnce) {
  auto [old, code] = playerWithCode();
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(code.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ"), std::string::npos) << code;
  EXPECT_EQ(issue(old).body["expires_in"], 86400);

  Player fresh = server->registerPlayer();
  Reply second = issue(old);  // a new code takes the place of the one before
  std::string latest = second.body["code"];
  EXPECT_EQ(reason(redeem(fresh, code)), "wrong code");

  // Typed as a player may type it: lower case, with a dash in the middle.
  std::string typed = latest.substr(0, 4) + "-" + latest.substr(4);
  for (char &ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  Reply moved = redeem(fresh, typed);
  ASSERT_EQ(moved.status, 200) << moved.raw;
  EXPECT_EQ(moved.body["type"], "transfer");
  EXPECT_EQ(moved.body["profile"]["uid"], old.uid);
  std::string token = moved.body["profile"]["token"];
  EXPECT_NE(token, old.token);
  EXPECT_EQ(moved.body["profile"]["item"], 3) << "the items stay on the server";
  EXPECT_EQ(moved.body["snapshot"], (json{{"version", 1}, {"documents", kDocuments}}));

  // The old device's token is retired: its init says so, everything else refuses it.
  EXPECT_EQ(server->post("user/init.php", server->withSession(old)).body,
            (json{{"result", "error"}, {"reason", "moved"}}));
  Reply oldSave = save(old, 1, kDocuments.dump());
  EXPECT_EQ(oldSave.status, 401);
  EXPECT_EQ(reason(oldSave), "unauthorized");
  Player now{old.uid, token};
  EXPECT_EQ(server->post("user/init.php", server->withSession(now)).body["profile"]["uid"], old.uid);
  EXPECT_EQ(save(now, 1, kDocuments.dump()).body["version"], 2);

  Reply again = redeem(server->registerPlayer(), latest);
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(reason(again), "code used");
}

TEST_P(Transfer, RefusalsSayWhy) {
  Player empty = server->registerPlayer();
  Reply noSnapshot = issue(empty);
  EXPECT_EQ(noSnapshot.status, 409);
  EXPECT_EQ(reason(noSnapshot), "no snapshot");
  auto [owner, code] = playerWithCode();
  Reply own = redeem(owner, code);
  EXPECT_EQ(own.status, 409);
  EXPECT_EQ(reason(own), "own code");
  Reply malformed = redeem(empty, "ABC");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(reason(malformed), "invalid field: code");
  Reply stranger = redeem(Player{empty.uid, std::string(32, '0')}, code);
  EXPECT_EQ(stranger.status, 401);
  EXPECT_EQ(reason(stranger), "unauthorized");

  server->advanceClock(24 * 60 * 60);
  Reply expired = redeem(empty, code);
  EXPECT_EQ(expired.status, 410);
  EXPECT_EQ(reason(expired), "code expired");
}

TEST_P(Transfer, TheSixthWrongTryInAMinuteIsRefused) {
  auto [owner, code] = playerWithCode();
  Player guesser = server->registerPlayer();
  for (int i = 0; i < 5; ++i) {
    Reply r = redeem(guesser, "22222222");
    EXPECT_EQ(r.status, 404) << i;
  }
  server->advanceClock(10);
  // The right code too: the limit holds before the code is looked at, per player and per address.
  for (const Player &p : {guesser, server->registerPlayer()}) {
    Reply refused = redeem(p, code);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(reason(refused), "too many tries");
    EXPECT_EQ(refused.body["retry_after"], 51);
  }
  server->advanceClock(51);
  Reply moved = redeem(guesser, code);
  EXPECT_EQ(moved.status, 200) << moved.raw;
  EXPECT_EQ(moved.body["profile"]["uid"], owner.uid);
}

TEST_P(Transfer, OfDevicesEnteringOneCodeAtOnceExactlyOneWins) {
  auto [owner, code] = playerWithCode();
  constexpr int kDevices = 4;
  std::vector<Player> devices;
  for (int i = 0; i < kDevices; ++i) devices.push_back(server->registerPlayer());
  std::vector<Reply> replies(kDevices);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kDevices; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kDevices) std::this_thread::yield();
      replies[static_cast<std::size_t>(i)] = redeem(devices[static_cast<std::size_t>(i)], code);
    });
  }
  for (std::thread &t : threads) t.join();
  int won = 0;
  std::set<std::string> tokens;
  for (const Reply &r : replies) {
    if (r.status == 200) {
      ++won;
      tokens.insert(r.body["profile"]["token"].get<std::string>());
    } else {
      EXPECT_EQ(r.status, 410) << r.raw;
      EXPECT_EQ(reason(r), "code used");
    }
  }
  EXPECT_EQ(won, 1);
  ASSERT_EQ(tokens.size(), 1u);
  Player winner{owner.uid, *tokens.begin()};
  EXPECT_EQ(server->post("user/init.php", server->withSession(winner)).body["result"], "success");
}

// A device whose answer was lost sends the same code with the same claim again and gets the
// player back, with another new token; nobody else can.
TEST_P(Transfer, ARetryWithItsClaimGetsThePlayerAgain) {
  auto [owner, code] = playerWithCode();
  Player device = server->registerPlayer();
  Reply first = redeem(device, code, "claim-1");
  ASSERT_EQ(first.status, 200) << first.raw;
  Reply retry = redeem(device, code, "claim-1");
  ASSERT_EQ(retry.status, 200) << retry.raw;
  EXPECT_NE(retry.body["profile"]["token"], first.body["profile"]["token"]);
  Player lost{owner.uid, first.body["profile"]["token"]};
  EXPECT_EQ(server->post("user/init.php", server->withSession(lost)).body["reason"], "moved");
  EXPECT_EQ(redeem(server->registerPlayer(), code, "claim-2").status, 410);
}

INSTANTIATE_TEST_SUITE_P(Backends, Transfer, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

}  // namespace
}  // namespace velmora::server::test
