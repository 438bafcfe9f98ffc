// Analytics events of a headless game killed with SIGKILL before it sent them reach the server
// from the next launch, each once.
#include "game/module/json.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace velmora::game {
namespace {

// A headless game on the same documents, its commands through a pipe: it waits for the next one
// until it is told to quit or is killed.
struct GameRun {
  pid_t pid = -1;
  FILE* in = nullptr;
  FILE* out = nullptr;
};

GameRun start(const std::string& server, const std::filesystem::path& documents) {
  int toGame[2];
  int fromGame[2];
  if (pipe(toGame) != 0 || pipe(fromGame) != 0) return {};
  const std::string binary = VELMORA_HEADLESS_BINARY;
  std::vector<std::string> args = {binary, "--server", server, "--documents", documents.string(), "--resources",
                                   VELMORA_RESOURCE_DIR};
  GameRun run;
  run.pid = fork();
  if (run.pid == 0) {
    dup2(toGame[0], 0);
    dup2(fromGame[1], 1);
    freopen("/dev/null", "w", stderr);
    close(toGame[1]);
    close(fromGame[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(toGame[0]);
  close(fromGame[1]);
  run.in = fdopen(toGame[1], "w");
  run.out = fdopen(fromGame[0], "r");
  return run;
}

// Sends one command and waits for its answer line.
std::string command(GameRun& run, const std::string& line) {
  std::fprintf(run.in, "%s\n", line.c_str());
  std::fflush(run.in);
  char buffer[1 << 16];
  return std::fgets(buffer, sizeof buffer, run.out) ? std::string(buffer) : std::string();
}

void finish(GameRun& run, bool kill) {
  if (kill) ::kill(run.pid, SIGKILL);
  std::fclose(run.in);
  int status = 0;
  waitpid(run.pid, &status, 0);
  std::fclose(run.out);
}

// GET /metrics of the server behind `baseUrl` ("http://127.0.0.1:PORT/…"), the whole answer.
std::string metrics(const std::string& baseUrl) {
  const std::size_t colon = baseUrl.find(':', 7);
  const int port = std::stoi(baseUrl.substr(colon + 1));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), 0);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

// Stored events by name, from the server's /metrics.
std::map<std::string, int> storedEvents(const std::string& baseUrl) {
  const std::string body = metrics(baseUrl);
  std::map<std::string, int> counts;
  const std::string key = "velmora_analytics_events_total{name=\"";
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t end = line.find("\"}", key.size());
    counts[line.substr(key.size(), end - key.size())] = std::stoi(line.substr(end + 3));
  }
  return counts;
}

TEST(AnalyticsKill, events_queued_before_a_kill_are_sent_by_the_next_launch_once) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::filesystem::path documents = dir.path() / "documents";
  // First launch: registers, plays the start and logs its scene changes; killed long before the
  // first batch is due.
  GameRun first = start(server.baseUrl(), documents);
  ASSERT_GT(first.pid, 0);
  command(first, R"({"cmd":"advance","ms":2000})");
  command(first, R"({"cmd":"idle"})");
  command(first, R"({"cmd":"advance","ms":3000})");
  const std::string listed = command(first, R"({"cmd":"analytics"})");
  finish(first, true);
  std::optional<Json> answer = json::decode(listed);
  ASSERT_TRUE(answer && (*answer)["events"].is_array()) << listed;
  std::map<std::string, int> logged;
  for (const Json& e : (*answer)["events"]) ++logged[e["name"].get<std::string>()];
  ASSERT_FALSE(logged.empty()) << "the start logs its scene changes";
  EXPECT_TRUE(storedEvents(server.baseUrl()).empty()) << "nothing sent before the kill";

  // Second launch on the same documents: what the first queued goes out with its own.
  GameRun second = start(server.baseUrl(), documents);
  ASSERT_GT(second.pid, 0);
  for (int i = 0; i < 8; ++i) {
    command(second, R"({"cmd":"advance","ms":5000})");
    command(second, R"({"cmd":"idle"})");
  }
  std::optional<Json> own = json::decode(command(second, R"({"cmd":"analytics"})"));
  command(second, R"({"cmd":"quit"})");
  finish(second, false);
  ASSERT_TRUE(own && (*own)["events"].is_array());
  std::map<std::string, int> expected = logged;
  for (const Json& e : (*own)["events"]) ++expected[e["name"].get<std::string>()];
  EXPECT_EQ(storedEvents(server.baseUrl()), expected) << "every event of both launches, each once";
}

}  // namespace
}  // namespace velmora::game
