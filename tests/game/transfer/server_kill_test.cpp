// The server killed with SIGKILL while a new install enters a transfer code, at moments spread
// over the request: the install's documents are then wholly its own or wholly the moved player's,
// never a mix, and once the server is back (same database, same port) the code still brings the
// player over: the request layer's retry, or the player entering the code again, with the same
// claim when the server had used the code before it died.
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace velmora::game {
namespace {

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// velmora-server on a database file of its own, killed at the test's word.
class KillableServer {
 public:
  KillableServer(std::filesystem::path db, std::filesystem::path log) : db_(std::move(db)), log_(std::move(log)) {}
  ~KillableServer() { kill(); }

  /// Starts on `port` (0: any), waits for it to listen; returns the game's base URL.
  std::string start(int port) {
    std::filesystem::remove(log_);
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen(log_.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      std::string binary = testing::ServerProcess::binary();
      std::string listen = "127.0.0.1:" + std::to_string(port);
      std::string db = "sqlite:" + db_.string();
      execl(binary.c_str(), binary.c_str(), "--listen", listen.c_str(), "--db", db.c_str(), "--access-log", "off",
            "--threads", "2", "--workers", "4", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::regex listening(R"re("event":"listening","address":"127\.0\.0\.1:(\d+)")re");
    for (int i = 0; i < 200; ++i) {
      std::smatch m;
      std::string text = readAll(log_);
      if (std::regex_search(text, m, listening)) {
        port_ = std::stoi(m[1]);
        return "http://127.0.0.1:" + std::to_string(port_) + "/side/velmora/";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "velmora-server did not start: " << readAll(log_);
    return {};
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path db_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::vector<std::string> args(const std::string& base, const std::filesystem::path& documents,
                              std::vector<std::string> more = {}) {
  std::vector<std::string> out{"--server", base, "--documents", documents.string(), "--resources",
                               VELMORA_RESOURCE_DIR};
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// Runs the runner's clock and network until `done` or a bounded number of steps.
Json step(testing::DriverProcess& game, int ms) {
  game.send(R"({"cmd":"idle"})");
  game.send(Json{{"cmd", "advance"}, {"ms", ms}}.dump());
  return game.send(R"({"cmd":"alerts"})")["alerts"];
}

// The desktop's player (stage 2 after one stage) asks for a fresh code.
std::string freshCode(const std::string& base, const std::filesystem::path& documents) {
  testing::DriverProcess desktop(VELMORA_HEADLESS_BINARY, args(base, documents));
  for (int i = 0; i < 40; ++i) {
    step(desktop, 500);
    Json state = desktop.send(R"({"cmd":"state"})")["state"];
    if (state["scene"] == "Controller.play" && state["overlay"] == "") break;
    desktop.send(R"({"cmd":"answer","button":1})");
  }
  const Json tree = desktop.send(R"({"cmd":"tree"})")["tree"];
  Json status = testing::findNode(tree, [](const Json& n) { return field(n, "name") == "status"; });
  desktop.send(Json{{"cmd", "tap"},
                    {"x", status["x"].get<double>() + status["width"].get<double>() / 2},
                    {"y", status["y"].get<double>() + status["height"].get<double>() / 2}}
                   .dump());
  desktop.send(R"({"cmd":"advance","ms":400})");
  Json answer = desktop.send(R"({"cmd":"transfer_code"})");
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  desktop.send(R"({"cmd":"quit"})");
  desktop.wait();
  return toText(answer["code"]);
}

TEST(TransferServerKill, a_server_killed_during_a_code_entry_leaves_the_old_or_the_new_documents) {
  testing::TempDir dir;
  KillableServer server(dir.path() / "velmora.db", dir.path() / "server.log");
  std::string base = server.start(0);
  ASSERT_FALSE(base.empty());
  const int port = server.port();
  const std::filesystem::path desktopDocs = dir.path() / "desktop";
  {
    testing::DriverProcess autoplay(VELMORA_HEADLESS_BINARY, args(base, desktopDocs, {"--autoplay", "1"}));
    ASSERT_EQ(autoplay.wait(), 0);
  }
  const std::string movedUid = toText(Json::parse(readAll(desktopDocs / "userInfo.txt"))["uid"]);

  int moved = 0;
  int movedAfterRestart = 0;
  for (int delayUs : {0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400, 3000, 4000}) {
    SCOPED_TRACE("killed after " + std::to_string(delayUs) + " µs");
    const std::string code = freshCode(base, desktopDocs);
    ASSERT_EQ(code.size(), 8u);
    const std::filesystem::path phoneDocs = dir.path() / ("phone-" + std::to_string(delayUs));
    testing::DriverProcess phone(VELMORA_HEADLESS_BINARY, args(base, phoneDocs, {"--transfer-offer"}));
    step(phone, 500);
    step(phone, 500);
    const std::string freshUid = toText(Json::parse(readAll(phoneDocs / "userInfo.txt"))["uid"]);

    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      server.kill();
    });
    phone.send(Json{{"cmd", "enter_code"}, {"code", code}}.dump());
    killer.join();

    // Wholly the install's own or wholly the moved player's.
    auto whose = [&] {
      std::string uid = toText(Json::parse(readAll(phoneDocs / "userInfo.txt"))["uid"]);
      auto phase = Json::parse(readAll(phoneDocs / "playerInfo.txt"))["storyPhase"];
      bool journal = std::filesystem::exists(phoneDocs / "transfer_restore.txt");
      if (!journal && uid == freshUid && phase == 1) return std::string("own");
      if (!journal && uid == movedUid && phase == 2) return std::string("moved");
      return "a mix: uid " + uid + ", stage " + phase.dump() + (journal ? ", journal left" : "");
    };
    std::string after = whose();
    EXPECT_TRUE(after == "own" || after == "moved") << after;

    // The server comes back on the same database and port; the code brings the player over.
    base = server.start(port);
    ASSERT_FALSE(base.empty());
    bool done = after == "moved";
    if (done) ++moved;
    for (int i = 0; i < 200 && !done; ++i) {
      Json alerts = step(phone, 100);
      if (alerts.empty()) continue;
      std::string message = toText(alerts[0]["message"]);
      phone.send(R"({"cmd":"answer","button":1})");
      if (message == "数据继承完成。欢迎回来！") {
        done = true;
        ++movedAfterRestart;
      } else {
        EXPECT_EQ(alerts[0]["title"], "通信错误") << message;
        phone.send(R"({"cmd":"advance","ms":500})");
        phone.send(Json{{"cmd", "enter_code"}, {"code", code}}.dump());
      }
    }
    EXPECT_TRUE(done) << "the code never brought the player over";
    EXPECT_EQ(whose(), "moved");
    phone.send(R"({"cmd":"quit"})");
    phone.wait();
    // The desktop is the moved player's old device now: it takes the player back for the next trial.
    std::filesystem::remove_all(desktopDocs);
    std::filesystem::copy(phoneDocs, desktopDocs, std::filesystem::copy_options::recursive);
  }
  std::printf("moved before the kill: %d, after the restart: %d\n", moved, movedAfterRestart);
}

}  // namespace
}  // namespace velmora::game
