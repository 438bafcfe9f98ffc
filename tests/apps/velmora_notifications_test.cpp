// The desktop build's reminders from the game to the desktop: velmora (offscreen, with its
// notifications delivered) against a real velmora-server, on a private session bus with a
// notification service of the test's own and a stand-in scheduler that runs its command at once.
// Leaving the charge screen far from full and closing the game shows "蓄力槽已满！" through the
// notification service, by way of the scheduler and `velmora --notify`.
#include "support/game_fixture.h"
#include "../sdl/private_desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>

namespace velmora::game {
namespace {

// Runs the script's way to the home screen: taps through the story, answers dialogs, waits.
void toHome(testing::DriverProcess& game) {
  for (int i = 0; i < 200; ++i) {
    Json state = game.send(R"({"cmd":"state"})")["state"];
    if (state["scene"] == "Controller.play" && state["modal"] == false) return;
    if (!game.send(R"({"cmd":"alerts"})")["alerts"].empty()) game.send(R"({"cmd":"answer","button":1})");
    if (state["scene"] == "Controller.screen") {
      for (const char* value : {"ended", "next", "popup"}) {
        if (game.send(std::string(R"({"cmd":"tap","value":")") + value + "\"}").contains("ok")) break;
      }
    }
    game.send(R"({"cmd":"idle"})");
    game.send(R"({"cmd":"advance","ms":500})");
  }
  FAIL() << "never reached the home screen";
}

TEST(VelmoraNotifications, leaving_the_charge_screen_far_from_full_and_closing_shows_the_reminder) {
  testing::TempDir dir;
  // Ten potions at a minute each: a full charge is ten minutes away once they are used.
  std::ofstream(dir.path() / "server.json") << R"({"rules":{"profile":{"recovery_time":60}}})";
  setenv("VELMORA_CONFIG", (dir.path() / "server.json").c_str(), 1);
  testing::ServerProcess server;
  unsetenv("VELMORA_CONFIG");

  test::PrivateDesktop desktop;
  desktop.startBus();
  desktop.fakeCommand("systemd-run", "while [ \"$1\" != \"--\" ]; do shift; done; shift; \"$@\"");
  desktop.fakeCommand("systemctl", "exit 0");
  const std::vector<std::string> args = {"--offscreen", "--desktop-notifications", "--server", server.baseUrl(),
                                         "--documents", (dir.path() / "documents").string()};
  {
    testing::DriverProcess first(VELMORA_DESKTOP_BINARY, args);
    toHome(first);
    first.send(R"({"cmd":"quit"})");
    ASSERT_EQ(first.wait(), 0);
  }
  // The potions are used up just now, and the tutorial is behind the player.
  std::filesystem::path record = dir.path() / "documents" / "playerInfo.txt";
  std::ifstream in(record);
  Json player = *json::decode(std::string(std::istreambuf_iterator<char>(in), {}));
  player["potion"] = 0;
  player["recoveryTime"] = static_cast<std::int64_t>(std::time(nullptr));
  player["tutorial"] = 3;
  std::ofstream(record) << json::encode(player);

  testing::DriverProcess game(VELMORA_DESKTOP_BINARY, args);
  toHome(game);
  EXPECT_EQ(game.send(R"({"cmd":"tap","value":"charge"})")["ok"], true);
  for (int i = 0; i < 20 && game.send(R"({"cmd":"state"})")["state"]["modal"] == true; ++i) {
    game.send(R"({"cmd":"idle"})");
    game.send(R"({"cmd":"advance","ms":200})");
  }
  ASSERT_EQ(game.send(R"({"cmd":"state"})")["state"]["scene"], "Controller.charge");
  EXPECT_EQ(game.send(R"({"cmd":"notifications"})")["scheduled"], Json::array());
  game.send(R"({"cmd":"exit"})");  // the window closes on the charge screen
  Json scheduled = game.send(R"({"cmd":"notifications"})")["scheduled"];
  ASSERT_EQ(scheduled.size(), 1u) << scheduled;
  EXPECT_EQ(scheduled[0]["name"], "charge");
  EXPECT_EQ(scheduled[0]["text"], "蓄力槽已满！");
  EXPECT_EQ(scheduled[0]["badge"], 1);
  game.send(R"({"cmd":"quit"})");
  EXPECT_EQ(game.wait(), 0);

  std::string handed = desktop.booked("systemd-run");
  EXPECT_TRUE(handed.find("--on-active=600s\n") != std::string::npos ||
              handed.find("--on-active=599s\n") != std::string::npos)
      << handed;
  EXPECT_EQ(desktop.service().waitFor(1, std::chrono::milliseconds(5000)),
            std::vector<std::string>{"Velmora|Velmora: 蓄力槽已满！"});
}

}  // namespace
}  // namespace velmora::game
