// velmora --offscreen as QA scripts it: the real renderer without a window, against a real server.
#include "support/game_fixture.h"

#include <velmora/engine/digest.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <cstdlib>

namespace velmora::game {
namespace {

// Width and height from a PNG's header; {0, 0} when the file is not a PNG.
std::array<std::uint32_t, 2> pngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[1] != 'P' || header[2] != 'N') return {0, 0};
  auto be = [&](int at) {
    return (std::uint32_t{header[at]} << 24) | (std::uint32_t{header[at + 1]} << 16) |
           (std::uint32_t{header[at + 2]} << 8) | header[at + 3];
  };
  return {be(16), be(20)};
}

TEST(VelmoraOffscreen, a_script_plays_the_prologue_and_takes_real_screenshots) {
  testing::ServerProcess server;
  testing::TempDir dir;
  testing::DriverProcess game(VELMORA_DESKTOP_BINARY, {"--offscreen", "--server", server.baseUrl(), "--documents",
                                                       (dir.path() / "documents").string()});
  EXPECT_EQ(game.send(R"({"cmd":"idle"})")["ok"], true);
  EXPECT_EQ(game.send(R"({"cmd":"advance","ms":3000})")["ok"], true);
  EXPECT_EQ(game.send(R"({"cmd":"idle"})")["ok"], true);
  EXPECT_EQ(game.send(R"({"cmd":"advance","ms":2000})")["ok"], true);
  // A first install registers and moves on from the start screen to the prologue.
  EXPECT_EQ(game.send(R"({"cmd":"state"})")["state"]["scene"], "Controller.screen");

  std::filesystem::path shot = dir.path() / "shots" / "prologue.png";
  std::filesystem::create_directories(shot.parent_path());
  Json answer = game.send(R"({"cmd":"screenshot","path":")" + shot.string() + R"("})");
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(pngSize(shot), (std::array<std::uint32_t, 2>{640, 1136}));

  struct Case {
    const char* line;
    const char* error;
  } errors[] = {
      {R"({"cmd":"screenshot"})", "screenshot needs \"path\""},
      {R"({"cmd":"screenshot","path":"/nonexistent-folder/x.png"})", "cannot write /nonexistent-folder/x.png"},
      {R"({"cmd":"fly"})", "unknown command 'fly'"},
  };
  for (const Case& c : errors) EXPECT_EQ(game.send(c.line)["error"], c.error) << c.line;
  // The game still answers after the errors.
  EXPECT_EQ(game.send(R"({"cmd":"tap","x":320,"y":900})")["ok"], true);
  EXPECT_EQ(game.send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(game.wait(), 0);
}

TEST(VelmoraOffscreen, bad_command_lines_exit_with_status_2) {
  testing::TempDir dir;
  std::string documents = (dir.path() / "documents").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--offscreen", "--documents", documents, "--bogus"},
      {"--offscreen", "--documents", documents, "--device", "nokia"},
      {"--offscreen", "--documents", documents, "--height", "tall"},
      {"--offscreen", "--documents", documents, "--server", "ftp://x/"},
      {"--offscreen"},
  };
  for (const std::vector<std::string>& args : cases) {
    testing::DriverProcess game(VELMORA_DESKTOP_BINARY, args);
    EXPECT_EQ(game.wait(), 2) << args.back();
  }
}

// A second `velmora velmora://…` (what the desktop runs for a link of our scheme) hands the URL to
// the game running offscreen and exits; the game takes it as its opening URL: the rewarded video's
// session check pays once and deletes the session.
TEST(VelmoraOffscreen, a_second_velmora_forwards_its_app_url_to_the_running_game) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::filesystem::path runtime = dir.path() / "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::filesystem::path documents = dir.path() / "documents";
  std::filesystem::create_directories(documents);
  std::ofstream(documents / "session_id.txt") << "abc1234";
  testing::DriverProcess game(VELMORA_DESKTOP_BINARY, {"--offscreen", "--server", server.baseUrl(), "--documents",
                                                       documents.string()});
  EXPECT_EQ(game.send(R"({"cmd":"idle"})")["ok"], true);
  EXPECT_TRUE(std::filesystem::exists(runtime / "velmora.sock"));

  auto second = [](const std::string& url) {
    testing::DriverProcess opener(VELMORA_DESKTOP_BINARY, {url});
    return opener.wait();
  };
  const std::string solt = "f00d";
  const std::string hash = engine::sha256Hex("abc1234" + solt);
  EXPECT_EQ(second("velmora://open?solt=" + solt + "&hash=" + std::string(hash.size(), '0')), 0);
  game.send(R"({"cmd":"advance","ms":100})");
  EXPECT_TRUE(std::filesystem::exists(documents / "session_id.txt")) << "a wrong digest pays nothing";
  EXPECT_EQ(second("velmora://open?session=abc1234&solt=" + solt + "&hash=" + hash), 0);
  game.send(R"({"cmd":"advance","ms":100})");
  EXPECT_FALSE(std::filesystem::exists(documents / "session_id.txt")) << "paid: the session is over";
  EXPECT_EQ(second(std::string("velmora://open?x=\x01")), 2) << "control characters are refused";

  EXPECT_EQ(game.send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(game.wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(runtime / "velmora.sock")) << "the game takes its socket away";
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace velmora::game
