// velmora --offscreen as QA scripts it: the real renderer without a window, against a real server.
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace velmora::game
