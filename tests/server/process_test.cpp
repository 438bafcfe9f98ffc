// velmora-server as an operator runs it: the real binary, killed under load, stopped with SIGTERM, and
// two instances sharing one PostgreSQL database.
#include "server/http/auth.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <fstream>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace velmora::server::test {
namespace {

using nlohmann::json;

// The binary in a child process; its stderr is read for the listening line and then drained.
class ServerProcess {
 public:
  // Forks and runs the server with its stderr on a pipe, then blocks until the listening line
  // appears or the pipe closes. A server that exits early therefore leaves port() at 0 with its
  // messages in output(), which is why tests check the port first.
  explicit ServerProcess(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      std::vector<char *> argv;
      static std::string binary = VELMORA_SERVER_BINARY;
      argv.push_back(binary.data());
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers copied from the parent, so
      // the child cannot run the test process's own cleanup, such as stopping the shared cluster.
      _exit(127);
    }
    // The parent must drop its copy of the write end, or reading would never reach end of file
    // after the child dies.
    close(fds[1]);
    err_ = fdopen(fds[0], "r");
    char line[4096];
    // The server is started on port 0, so the real port is known only from this log line; the
    // group captures its digits.
    static const std::regex listening(R"re("address":"127\.0\.0\.1:(\d+)")re");
    while (fgets(line, sizeof line, err_)) {
      output_ += line;
      std::cmatch m;
      if (std::regex_search(line, m, listening)) {
        port_ = std::stoi(m[1]);
        break;
      }
    }
    // Keeps emptying the pipe for the rest of the child's life. Without it a talkative server
    // would fill the pipe and block on its own logging.
    drain_ = std::thread([this] {
      char buf[4096];
      while (fgets(buf, sizeof buf, err_)) {
        std::lock_guard lock(mutex_);
        output_ += buf;
      }
    });
  }

  // Kills a server that the test has not waited for, for example after a failed ASSERT, so no
  // child outlives its test.
  ~ServerProcess() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  int port() const { return port_; }
  void signal(int sig) { ::kill(pid_, sig); }
  /// The exit status (or 128 + signal number).
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    // The drain thread ends at end of file, once the child's stderr is closed. It has to be joined
    // before fclose, since it still reads from err_, and after the join output() holds everything
    // the child wrote.
    if (drain_.joinable()) drain_.join();
    fclose(err_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }

  // Sends one request with a client of its own, so many threads can call it at once on the same
  // object. A connection that fails gives status 0 rather than an exception, which the load
  // threads rely on when the server is killed under them.
  Reply post(const std::string &path, const Fields &fields) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10);
    auto r = client.Post(("/side/velmora/" + path).c_str(), gameBody(fields, kBoundary),
                         ("multipart/form-data; boundary=" + kBoundary).c_str());
    Reply reply;
    if (!r) return reply;  // status 0: no answer
    reply.status = r->status;
    reply.raw = r->body;
    // With exceptions switched off, a body that is not JSON becomes a discarded value; the text
    // stays readable in raw.
    reply.body = json::parse(r->body, nullptr, false);
    return reply;
  }

  Player registerPlayer() const {
    Reply r = post("user/register.php", {{"app_ver", "1"}, {"platform", "Android"}});
    if (r.status != 200) throw std::runtime_error("register failed: " + r.raw);
    return {r.body["profile"]["uid"], r.body["profile"]["token"]};
  }

 private:
  pid_t pid_ = -1;
  FILE *err_ = nullptr;
  int port_ = 0;
  bool exited_ = false;
  std::thread drain_;
  std::mutex mutex_;
  std::string output_;
};

// Puts the player's credentials in front of the fields that a request adds.
Fields session(const Player &p, Fields more = {}) {
  Fields f = {{"token", p.token}, {"uid", p.uid}};
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

// Port 0 lets several servers run side by side, each on a port the kernel chose.
std::vector<std::string> serverArgs(const std::string &db) {
  return {"--listen", "127.0.0.1:0", "--db", db, "--access-log", "off", "--threads", "32", "--db-pool", "8"};
}

class Process : public ::testing::TestWithParam<Backend> {
 protected:
  ScratchDir scratch;
};

// Checks durability across SIGKILL: eight players use up items in parallel, the server dies in the
// middle, and a second server on the same database must agree with what the clients were told.
TEST_P(Process, KilledUnderLoadKeepsTheBooks) {
  const std::string db = databaseUrl(GetParam(), scratch.path());
  std::vector<Player> players;
  std::atomic<int> acknowledged{0};
  // One list per player, each written only by that player's thread, so no lock is needed. The main
  // thread reads them after the joins.
  std::vector<std::vector<std::string>> usedTokens(8);
  {
    ServerProcess server(serverArgs(db));
    ASSERT_GT(server.port(), 0) << server.output();
    for (int i = 0; i < 8; ++i) {
      players.push_back(server.registerPlayer());
      // Each share type pays once per player, so twenty different names give twenty items. With
      // the 3 items a new player starts with, that makes the 23 checked further down.
      for (int s = 0; s < 20; ++s) server.post("incentive/share.php", session(players.back(), {{"type", "s" + std::to_string(s)}}));
    }
    std::vector<std::thread> load;
    for (int i = 0; i < 8; ++i) {
      load.emplace_back([&, i] {
        const Player &p = players[i];
        // 23 rounds match the 23 items granted, so a player's thread ends by itself if the kill
        // comes late. Each round fetches the current deal token and then spends one item with it.
        for (int n = 0; n < 23; ++n) {
          Reply deal = server.post("item/get_item.php", session(p, {{"product_id", "2"}}));
          if (deal.status != 200) return;
          std::string token = deal.body["deal_token"];
          Reply used = server.post("item/consume_unmanaged.php",
                                   session(p, {{"product_id", "-1"}, {"transaction_id", "t" + std::to_string(n)},
                                               {"deal_token", token}}));
          if (used.status != 200) return;  // killed
          if (used.body["result"] != "success") return;
          // Recorded only after a success answer has arrived, so the list holds uses the client
          // knows about and none that are in doubt.
          usedTokens[i].push_back(token);
          ++acknowledged;
        }
      });
    }
    // Kill once the load is well under way; bounded by the load itself (23 uses per player at most).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (acknowledged < 60 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    server.signal(SIGKILL);
    // Requests cut off by the kill come back with status 0, which makes each thread return, so
    // these joins finish.
    for (auto &t : load) t.join();
    EXPECT_EQ(server.wait(), 128 + SIGKILL);
  }
  ASSERT_GT(acknowledged.load(), 0);

  ServerProcess restarted(serverArgs(db));
  ASSERT_GT(restarted.port(), 0) << restarted.output();
  // Opens the same database directly, next to the restarted server, so stored values can be
  // compared with what the server answers.
  auto store = Store::open(db, 1);
  std::int64_t uses = 0;
  for (int i = 0; i < 8; ++i) {
    std::int64_t id = std::stoll(players[i].uid);
    auto record = store->player(id);
    ASSERT_TRUE(record);
    // The books balance when items left plus items used equal items granted. With 10 uses
    // recorded, for instance, 13 of the 23 must remain.
    EXPECT_EQ(record->item + record->consumeCount, store->grantedTotal(id)) << "player " << id;
    EXPECT_EQ(store->grantedTotal(id), 23);
    // At least, not exactly: a use may have been committed just before the kill while its answer
    // was lost.
    EXPECT_GE(record->consumeCount, static_cast<std::int64_t>(usedTokens[i].size()))
        << "every acknowledged use is on disk";
    uses += record->consumeCount;
    Reply deal = restarted.post("item/get_item.php", session(players[i], {{"product_id", "2"}}));
    EXPECT_EQ(deal.body["my_item"], record->item);
    // Each token is tried again under a new transaction id. The original id would count as a retry
    // and get the first answer back, so it would not show that the token is spent.
    for (const std::string &token : usedTokens[i]) {
      EXPECT_EQ(restarted.post("item/consume_unmanaged.php",
                               session(players[i], {{"product_id", "-1"}, {"transaction_id", "again"},
                                                    {"deal_token", token}}))
                    .body["reason"],
                "Fatal error already purchased");
    }
  }
  EXPECT_GE(uses, acknowledged.load());
  // SIGTERM, unlike the SIGKILL above, must lead to an orderly exit with status 0.
  restarted.signal(SIGTERM);
  EXPECT_EQ(restarted.wait(), 0);
}

// Splits one request in two around the signal: the headers go out before SIGTERM and the body
// after it. The server has to refuse new connections yet still answer this one, and only then
// exit.
TEST_P(Process, SigtermLetsTheRequestInFlightFinish) {
  ServerProcess server(serverArgs(databaseUrl(GetParam(), scratch.path())));
  ASSERT_GT(server.port(), 0) << server.output();
  std::string body = gameBody({{"app_ver", "1"}, {"platform", "Android"}}, kBoundary);
  // Written by hand because the test needs to pause between headers and body. "Connection: close"
  // makes the server end the connection after its answer, which is how the last read loop knows it
  // is done.
  std::string head = "POST /side/velmora/user/register.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     "Expect: 100-continue\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  // "100 Continue" tells us a worker has read the headers and waits for the body: the request is in
  // flight when the stop comes.
  ASSERT_EQ(send(sock, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  std::string answer;
  char buf[4096];
  // An interim reply has no body, so the blank line ends it; it may arrive in several pieces.
  while (answer.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = recv(sock, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    answer.append(buf, n);
  }
  ASSERT_EQ(answer.rfind("HTTP/1.1 100", 0), 0u) << answer;

  server.signal(SIGTERM);
  // Readiness probe the other way round: wait until the server has stopped taking connections.
  for (int attempt = 0; attempt < 5000; ++attempt) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    bool refused = connect(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0;
    close(probe);
    if (refused) break;
    std::this_thread::yield();
  }
  // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion; otherwise SIGPIPE
  // would kill the whole test process.
  ASSERT_EQ(send(sock, body.data(), body.size(), MSG_NOSIGNAL), static_cast<ssize_t>(body.size()));
  // Drops the interim reply, so that the check for "HTTP/1.1 200" at position 0 looks at the final
  // answer.
  answer.clear();
  for (ssize_t n; (n = recv(sock, buf, sizeof buf, 0)) > 0;) answer.append(buf, n);
  close(sock);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"result\":\"success\""), std::string::npos) << answer;
  EXPECT_EQ(server.wait(), 0) << server.output();
}

// Unfinished requests must not hold up a stop: 2000 connections are left hanging, and the server
// has to exit within five seconds.
TEST_P(Process, SigtermExitsSoonWithThousandsOfClientsDrippingBytes) {
  ServerProcess server(serverArgs(databaseUrl(GetParam(), scratch.path())));
  ASSERT_GT(server.port(), 0) << server.output();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Half a request head each, or a head and half a body: what a slow network or an attacker leaves.
  constexpr int kClients = 2000;
  // The sockets stay open until the server has exited, so its exit cannot be explained by clients
  // going away.
  std::vector<int> clients;
  const std::string head = "POST /side/velmora/user/init.php HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n";
  for (int i = 0; i < kClients; ++i) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << i;
    // Odd clients never send the blank line that ends the headers. Even ones finish the headers
    // and send 3 of the 100 body bytes they announced.
    std::string part = i % 2 ? head : head + "\r\nabc";
    ASSERT_EQ(send(sock, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
    clients.push_back(sock);
  }
  EXPECT_EQ(server.post("user/register.php", {{"app_ver", "1"}, {"platform", "Android"}}).status, 200)
      << "served while they drip";
  auto start = std::chrono::steady_clock::now();
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(), 0) << server.output();
  // wait() has no time limit of its own, so the elapsed time is judged after the server has gone.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (int sock : clients) close(sock);
}

INSTANTIATE_TEST_SUITE_P(Backends, Process, ::testing::Values(Backend::sqlite, Backend::postgres),
                         [](const auto &info) { return backendName(info.param); });

// Sends one player's requests to two servers by turns. Each step depends on what the other server
// has just written, so state kept in only one process would show up as a wrong answer.
TEST(ProcessPostgres, TwoInstancesServeOnePlayerAlternately) {
  const std::string db = sharedPostgresUrl();
  ServerProcess a(serverArgs(db)), b(serverArgs(db));
  ASSERT_GT(a.port(), 0) << a.output();
  ASSERT_GT(b.port(), 0) << b.output();
  Player p = a.registerPlayer();
  EXPECT_EQ(b.post("user/init.php", session(p)).body["profile"]["item"], 3);
  std::string token = b.post("item/get_item.php", session(p, {{"product_id", "2"}})).body["deal_token"];
  json used = a.post("item/consume_unmanaged.php",
                     session(p, {{"product_id", "-1"}, {"transaction_id", "ta"}, {"deal_token", token}}))
                  .body;
  ASSERT_EQ(used["result"], "success");
  // Same token and same transaction id, so this is a retry and not a second use: the whole earlier
  // body must come back, including its next_deal_token.
  EXPECT_EQ(b.post("item/consume_unmanaged.php",
                   session(p, {{"product_id", "-1"}, {"transaction_id", "ta"}, {"deal_token", token}}))
                .body,
            used)
      << "a retry that lands on the other instance gets the same answer";
  json deal = b.post("item/get_item.php", session(p, {{"product_id", "2"}})).body;
  EXPECT_EQ(deal["deal_token"], used["next_deal_token"]);
  EXPECT_EQ(deal["consume_count"], 1);
  // The count goes 3 at the start, 2 after the one use, and 3 again with this share. Repeating the
  // same type on the other instance is a duplicate and adds nothing.
  EXPECT_EQ(b.post("incentive/share.php", session(p, {{"type", "x"}})).body["my_item"], 3);
  EXPECT_EQ(a.post("incentive/share.php", session(p, {{"type", "x"}})).body["result"], "duplicate");

  // One token raced on both instances at once still uses one item.
  std::string next = deal["deal_token"];
  std::atomic<int> successes{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&, i] {
      // Odd threads go to one instance and even ones to the other. Every thread has its own
      // transaction id, so none can pass as a retry of another.
      const ServerProcess &s = i % 2 ? a : b;
      json r = s.post("item/consume_unmanaged.php",
                      session(p, {{"product_id", "-1"}, {"transaction_id", "r" + std::to_string(i)}, {"deal_token", next}}))
                   .body;
      if (r["result"] == "success") ++successes;
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(successes.load(), 1);
  // One success out of 32 attempts takes the count from 3 to 2.
  EXPECT_EQ(a.post("item/get_item.php", session(p, {{"product_id", "2"}})).body["my_item"], 2);
}

// The push stand-in across instances: a device registered on one, its poll held by the other, and
// the operator's message written to the database by `velmora-server push`.
TEST(ProcessPostgres, APushSentToTheDatabaseReachesAPollHeldByEitherInstance) {
  const std::string db = sharedPostgresUrl();
  ScratchDir scratch;
  // The database is shared with other tests, so a fresh key keeps their devices and messages apart
  // from these.
  const std::string appKey = randomHex(18);
  const std::string config = scratch.path() + "/push.json";
  std::ofstream(config) << json{{"push", {{"app_key", appKey}}}}.dump();
  std::vector<std::string> args = serverArgs(db);
  args.insert(args.end(), {"--config", config});
  ServerProcess a(args), b(args);
  json device = a.post("push/register", {{"app_key", appKey}}).body;
  ASSERT_TRUE(device["push_id"].is_string()) << device;
  const Fields as = {{"push_id", device["push_id"]}, {"push_token", device["push_token"]}};
  // Polls on its own thread while the message is sent. The 5 second wait stays below the 10 second
  // read timeout in post(), so an empty poll would still be answered.
  auto held = std::async(std::launch::async, [&] {
    Fields f = as;
    f.emplace_back("wait_ms", "5000");
    return b.post("push/poll", f).body;
  });
  // This child sends and exits without a listening line, so the constructor reads its stderr to
  // the end and port() stays 0. Only the exit status counts.
  ServerProcess sender({"push", "--db", db, "--config", config, "--message", "两边都行", "--device", device["push_id"]});
  EXPECT_EQ(sender.wait(), 0) << sender.output();
  json got = held.get();
  ASSERT_EQ(got["messages"].size(), 1u) << got;
  EXPECT_EQ(got["messages"][0]["message"], "两边都行");
  Fields ack = as;
  ack.emplace_back("ack", std::to_string(got["messages"][0]["id"].get<std::int64_t>()));
  // The acknowledgement goes to the instance that did not deliver the message; the next poll asks
  // the other one, which must see it as gone too.
  EXPECT_EQ(a.post("push/poll", ack).body["messages"], json::array()) << "acknowledged on one, gone on both";
  EXPECT_EQ(b.post("push/poll", as).body["messages"], json::array());
}

TEST(ProcessCommandLine, HelpAndBadSettings) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Status 2 stands for a command line that cannot be understood, and status 1 for well-formed
  // options whose database or configuration file cannot be used.
  const Case cases[] = {
      {{"--listen", "127.0.0.1"}, 2, "--listen wants HOST:PORT"},
      {{"--threads", "0"}, 2, "--threads wants a positive number"},
      {{"--bogus", "1"}, 2, "unknown option --bogus"},
      {{"--listen", "127.0.0.1:0", "--db", "mysql://x"}, 1, "unknown database URL"},
      {{"--listen", "127.0.0.1:0", "--config", "/nonexistent/velmora.json"}, 1, "cannot read configuration file"},
  };
  for (const Case &c : cases) {
    // Each of these runs is expected to end by itself, so the constructor returns at end of file
    // and wait() collects the status.
    ServerProcess server(c.args);
    EXPECT_EQ(server.wait(), c.status);
    EXPECT_NE(server.output().find(c.says), std::string::npos) << server.output();
  }
  std::string help;
  // Help is expected on standard output, which ServerProcess does not capture, so this run goes
  // through popen.
  FILE *out = popen((std::string(VELMORA_SERVER_BINARY) + " --help").c_str(), "r");
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) help.append(buf, n);
  EXPECT_EQ(pclose(out), 0);
  EXPECT_NE(help.find("--db URL"), std::string::npos);
}

}  // namespace
}  // namespace velmora::server::test
