// velmora-headless as QA drives the roulette: from the charge screen the player opens the wheel,
// watches the server's video, spins, stops, and is granted the prize the pointer shows.
#include "game/module/roulette/roulette_model.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::game {
namespace {

TEST(BonusRunner, a_player_watches_the_video_spins_stops_and_gets_the_prize_under_the_pointer) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::string documents = (dir.path() / "documents").string();
  const std::vector<std::string> args{"--server", server.baseUrl(), "--documents", documents};
  {
    // The first launch registers; the player then has seen the prologue and the tutorial.
    testing::DriverProcess first(VELMORA_HEADLESS_BINARY, args);
    first.send(R"({"cmd":"idle"})");
    first.send(R"({"cmd":"advance","ms":500})");
    first.send(R"({"cmd":"idle"})");
    EXPECT_EQ(first.send(R"({"cmd":"quit"})")["ok"], true);
    EXPECT_EQ(first.wait(), 0);
  }
  const std::filesystem::path record = dir.path() / "documents" / "playerInfo.txt";
  Json player = *json::decode(std::string(std::istreambuf_iterator<char>(std::ifstream(record).rdbuf()), {}));
  player["prologue"] = 1;
  player["tutorial"] = 3;
  std::ofstream(record) << player.dump();

  testing::DriverProcess runner(VELMORA_HEADLESS_BINARY, args);
  auto send = [&runner](const std::string& line) { return runner.send(line); };
  for (const char* line : {R"({"cmd":"idle"})", R"({"cmd":"advance","ms":3000})", R"({"cmd":"idle"})",
                           R"({"cmd":"advance","ms":1000})"}) {
    send(line);
  }
  ASSERT_EQ(send(R"({"cmd":"state"})")["state"]["scene"], "Controller.play");
  ASSERT_EQ(send(R"({"cmd":"tap","value":"charge"})")["ok"], true);
  send(R"({"cmd":"idle"})");
  send(R"({"cmd":"advance","ms":1000})");
  send(R"({"cmd":"idle"})");
  send(R"({"cmd":"advance","ms":1000})");
  ASSERT_EQ(send(R"({"cmd":"tap","value":"roulette"})")["ok"], true);
  send(R"({"cmd":"advance","ms":500})");
  ASSERT_EQ(send(R"({"cmd":"state"})")["state"]["overlay"], "Controller.bonus");

  ASSERT_EQ(send(R"({"cmd":"tap","value":"play"})")["ok"], true);
  ASSERT_EQ(send(R"({"cmd":"alerts"})")["alerts"][0]["buttons"], (Json{"看动画", "不看"}));
  send(R"({"cmd":"answer","button":1})");
  send(R"({"cmd":"idle"})");
  send(R"({"cmd":"advance","ms":8000})");
  Json alerts = send(R"({"cmd":"alerts"})")["alerts"];
  ASSERT_EQ(alerts, (Json{{{"title", ""}, {"message", "转动奖励轮盘"}, {"buttons", {"PLAY"}}}})) << "the video paid out";
  send(R"({"cmd":"answer","button":1})");
  const Json spun = send(R"({"cmd":"state"})")["state"];
  EXPECT_EQ(spun["playerInfoData"]["roulette_time"], spun["clock"]);
  send(R"({"cmd":"advance","ms":1200})");
  ASSERT_EQ(send(R"({"cmd":"tap","value":"stop"})")["ok"], true);
  send(R"({"cmd":"advance","ms":5000})");

  const Json wheel = testing::findNode(send(R"({"cmd":"tree"})")["tree"],
                                       [](const Json& node) { return field(node, "name") == "roulette_wheel"; });
  ASSERT_TRUE(wheel["rotation"].is_number()) << wheel.dump();
  const Json prize = roulette_model().table[static_cast<std::size_t>(RouletteModel::sector(wheel["rotation"].get<double>()) - 1)];
  alerts = send(R"({"cmd":"alerts"})")["alerts"];
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["message"], RouletteModel::message(prize));
  EXPECT_EQ(send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(runner.wait(), 0);
}

}  // namespace
}  // namespace velmora::game
