// The push service end to end: the headless runner against a real velmora-server, an operator
// sending with `velmora-server push`, the running game showing the alert, and a message for a
// game that is not running arriving once at its next start.
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora::game {
namespace {

// `velmora-server push ARGS…`; its exit status and what it printed.
int operatorPush(const testing::ServerProcess& server, std::vector<std::string> args, std::string& out) {
  args.insert(args.begin(), {testing::ServerProcess::binary(), "push", "--db", server.database()});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PushRunner : public ::testing::Test {
 protected:
  std::unique_ptr<testing::DriverProcess> start() {
    auto runner = std::make_unique<testing::DriverProcess>(
        VELMORA_HEADLESS_BINARY, std::vector<std::string>{"--server", server.baseUrl(), "--documents",
                                                          (dir.path() / "documents").string(), "--resources",
                                                          (dir.path() / "resources").string()});
    // The start-up's requests, then the push service's registration and the tags it is given.
    for (int i = 0; i < 4; ++i) {
      runner->send(R"({"cmd":"idle"})");
      runner->send(R"({"cmd":"advance","ms":200})");
    }
    return runner;
  }
  std::string send(std::vector<std::string> args) {
    std::string out;
    EXPECT_EQ(operatorPush(server, std::move(args), out), 0);
    return out;
  }

  testing::ServerProcess server;
  testing::TempDir dir;
};

TEST_F(PushRunner, the_server_tags_the_device_and_an_operators_push_to_its_tag_shows_at_once) {
  auto game = start();
  Json notifications = game->send(R"({"cmd":"notifications"})");
  EXPECT_EQ(notifications["push_tags"], (Json{{"app_ver", "1"}, {"language", "zh"}, {"platform", "Android"}}))
      << "the game server's tags replaced the device's";
  EXPECT_EQ(notifications["scheduled"], Json::array());

  EXPECT_EQ(send({"--message", "今天全场八折！", "--data", R"({"discount":1})", "--tag", "language=zh"}), "{\"sent\":1}\n");
  EXPECT_EQ(send({"--message", "nobody", "--tag", "language=en"}), "{\"sent\":0}\n");
  EXPECT_EQ(game->send(R"({"cmd":"await_push","ms":3000})")["received"], 1) << "within a second or so";
  EXPECT_EQ(game->send(R"({"cmd":"alerts"})")["alerts"],
            (Json::array({Json{{"title", "Discount!"}, {"message", "今天全场八折！"}, {"buttons", {"OK"}}}})));
  game->send(R"({"cmd":"answer","button":1})");

  // The runner's own push arriving, as a phone's push service would hand it over.
  EXPECT_EQ(game->send(R"({"cmd":"push","message":"m","data":{"actionSelected":"b2"}})")["handled"], true);
  EXPECT_EQ(game->send(R"({"cmd":"alerts"})")["alerts"][0]["message"], "ButtonID:b2");
  EXPECT_EQ(game->send(R"({"cmd":"push","data":1})"), (Json{{"error", "missing \"message\""}}));
  EXPECT_EQ(game->send(R"({"cmd":"push","message":"m","data":[1]})"), (Json{{"error", "\"data\" must be an object"}}));
  game->send(R"({"cmd":"quit"})");
  EXPECT_EQ(game->wait(), 0);
}

TEST_F(PushRunner, a_message_for_a_stopped_game_arrives_once_at_its_next_start) {
  auto first = start();
  first->send(R"({"cmd":"quit"})");
  EXPECT_EQ(first->wait(), 0);

  EXPECT_EQ(send({"--message", "她在等你回来。"}), "{\"sent\":1}\n");
  std::string refused;
  EXPECT_EQ(operatorPush(server, {"--message", std::string(1025, 'x')}, refused), 2) << "over the size limit";

  auto second = start();
  // It may already have come with the start-up's first poll.
  if (second->send(R"({"cmd":"alerts"})")["alerts"].empty()) second->send(R"({"cmd":"await_push","ms":3000})");
  EXPECT_EQ(second->send(R"({"cmd":"alerts"})")["alerts"],
            (Json::array({Json{{"title", "OneSignal Message"}, {"message", "她在等你回来。"}, {"buttons", {"OK"}}}})));
  second->send(R"({"cmd":"quit"})");
  EXPECT_EQ(second->wait(), 0);

  auto third = start();
  EXPECT_EQ(third->send(R"({"cmd":"await_push","ms":1000})")["received"], 0) << "delivered once";
  EXPECT_EQ(third->send(R"({"cmd":"alerts"})")["alerts"], Json::array());
  third->send(R"({"cmd":"quit"})");
  EXPECT_EQ(third->wait(), 0);
}

}  // namespace
}  // namespace velmora::game
