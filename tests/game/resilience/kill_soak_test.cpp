// A bounded kill -9 soak: the headless game plays by itself against a real velmora-server and is
// killed at random moments, then resumed on the same documents. After every kill each document
// decodes and the player's level and lap never go back.
#include "game/module/json.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace velmora::game {
namespace {

constexpr int kKills = 50;

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t play(const std::string& server, const std::filesystem::path& documents) {
  const std::string binary = VELMORA_HEADLESS_BINARY;
  std::vector<std::string> args = {binary,        "--server",    server, "--documents", documents.string(),
                                   "--resources", VELMORA_RESOURCE_DIR, "--autoplay", "16"};
  pid_t pid = fork();
  if (pid == 0) {
    // Quiet: the soak reads only the documents.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Every document, its previous copy and every deal file decodes; of the analytics log every
// whole line does (a torn last line is dropped at the next start).
void expectEveryDocumentDecodes(const std::filesystem::path& documents, int kill) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(documents)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".")) continue;  // a write that was in progress: never read
    const std::string text = readAll(entry.path());
    if (name.ends_with(".jsonl")) {
      std::istringstream lines(text);
      std::string line;
      std::vector<std::string> all;
      while (std::getline(lines, line)) all.push_back(line);
      if (!text.empty() && text.back() != '\n') all.pop_back();
      for (const std::string& whole : all) EXPECT_TRUE(json::decode(whole)) << name << " after kill " << kill;
      continue;
    }
    EXPECT_TRUE(json::decode(text)) << name << " after kill " << kill << ": " << text.substr(0, 80);
  }
}

TEST(KillSoak, every_document_decodes_and_progress_never_goes_back) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::filesystem::path documents = dir.path() / "documents";
  std::mt19937 random(18);
  std::uniform_int_distribution<int> moment(20, 250);
  std::int64_t level = 1;
  std::int64_t lap = 1;
  for (int kill = 1; kill <= kKills; ++kill) {
    pid_t pid = play(server.baseUrl(), documents);
    ASSERT_GT(pid, 0);
    // Real time on purpose: the kill must land in the middle of whatever the game is doing. Every
    // fifth run lives longer, so stages get cleared on a busy machine too.
    const int lifeMs = moment(random) + (kill % 5 == 0 ? 1500 : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(lifeMs));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!std::filesystem::exists(documents / "playerInfo.txt")) continue;
    expectEveryDocumentDecodes(documents, kill);
    std::optional<Json> record = json::decode(readAll(documents / "playerInfo.txt"));
    ASSERT_TRUE(record && record->is_object()) << "after kill " << kill;
    const std::int64_t nowLevel = (*record)["level"].get<std::int64_t>();
    const std::int64_t nowLap = (*record)["lap"].get<std::int64_t>();
    EXPECT_GE(nowLevel, level) << "after kill " << kill;
    EXPECT_GE(nowLap, lap) << "after kill " << kill;
    level = nowLevel;
    lap = nowLap;
  }
  EXPECT_GT(level, 1) << "the soak played: stages were cleared between the kills";
  // Each launch clears what the previous kill cut short: at most the last kill's leftovers remain.
  int leftovers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(documents)) {
    leftovers += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
  }
  EXPECT_LE(leftovers, 3);
}

}  // namespace
}  // namespace velmora::game
