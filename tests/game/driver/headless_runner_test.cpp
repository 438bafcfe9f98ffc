// velmora-headless as QA drives it: a child process fed JSON lines, against a real velmora-server.
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velmora::game {
namespace {

TEST(HeadlessRunner, a_fresh_documents_folder_registers_and_moves_on) {
  testing::ServerProcess server;
  testing::TempDir dir;
  testing::writePicture(dir.path() / "resources" / "Default-568h@2x.png", 640, 1136);
  testing::DriverProcess runner(VELMORA_HEADLESS_BINARY, {"--server", server.baseUrl(), "--documents", (dir.path() / "documents").string(), "--resources", (dir.path() / "resources").string()});

  Json state = runner.send(R"({"cmd":"state"})")["state"];
  EXPECT_EQ(state["scene"], "Controller.start");
  EXPECT_EQ(state["modal"], true);
  Json tree = runner.send(R"({"cmd":"tree"})")["tree"];
  Json launch = testing::findNode(tree, [](const Json& n) { return field(n, "image") == "Default-568h@2x.png"; });
  ASSERT_FALSE(launch.is_null()) << "the launch picture is on screen";
  EXPECT_EQ(launch["x"], 0);
  EXPECT_EQ(launch["y"], 45) << "Android puts it below the status margin";

  EXPECT_EQ(runner.send(R"({"cmd":"idle"})")["ok"], true);
  EXPECT_EQ(runner.send(R"({"cmd":"advance","ms":500})")["ok"], true);
  EXPECT_EQ(runner.send(R"({"cmd":"idle"})")["ok"], true);
  state = runner.send(R"({"cmd":"state"})")["state"];
  EXPECT_TRUE(state["userInfoData"]["id"].is_string());
  EXPECT_EQ(state["playerInfoData"]["storyPhase"], 1);
  EXPECT_EQ(state["strength"]["limit"], 30);
  EXPECT_EQ(state["strength"]["point"], 0);
  EXPECT_EQ(state["isTested"], false);
  EXPECT_EQ(state["scene"], "Controller.play") << "without a line file the prologue ends at once";
  EXPECT_EQ(state["missing_scenes"], Json::array());
  EXPECT_EQ(state["modal"], false);

  Json requests = runner.send(R"({"cmd":"requests"})")["requests"];
  ASSERT_GE(requests.size(), 2u);
  // Start-up registers for notifications before the start scene registers the player.
  EXPECT_EQ(requests[0]["url"], server.baseUrl() + "notification/init.php");
  EXPECT_EQ(requests[1]["url"], server.baseUrl() + "user/register.php");
  EXPECT_EQ(requests[1]["fields"]["app_ver"], "1");
  Json events = runner.send(R"({"cmd":"analytics"})")["events"];
  EXPECT_EQ(events[0]["name"], "Controller.start");
  EXPECT_EQ(runner.send(R"({"cmd":"alerts"})")["alerts"], Json::array());
  EXPECT_EQ(runner.send(R"({"cmd":"urls"})")["urls"], Json::array());
  EXPECT_EQ(runner.send(R"({"cmd":"clock","epoch":1800000000})")["epoch"], 1800000000);
  EXPECT_EQ(runner.send(R"({"cmd":"clock","add":60})")["epoch"], 1800000060);
  for (const char* cmd : {R"({"cmd":"suspend"})", R"({"cmd":"resume"})", R"({"cmd":"exit"})",
                          R"({"cmd":"open","url":"velmora://x"})", R"({"cmd":"tap","x":10,"y":10})"}) {
    EXPECT_EQ(runner.send(cmd)["ok"], true) << cmd;
  }
  EXPECT_EQ(runner.send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(runner.wait(), 0);
}

TEST(HeadlessRunner, bad_commands_answer_errors_and_keep_going) {
  testing::TempDir dir;
  // No server is needed to be told off.
  testing::DriverProcess runner(VELMORA_HEADLESS_BINARY, {"--server", "http://127.0.0.1:9/", "--documents", (dir.path() / "documents").string(), "--resources", (dir.path() / "resources").string()});
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"not json", "a command is one JSON object per line"},
      {R"({"ms":5})", "missing \"cmd\""},
      {R"({"cmd":"fly"})", "unknown command 'fly'"},
      {R"({"cmd":"advance"})", "missing \"ms\""},
      {R"({"cmd":"advance","ms":"5"})", "\"ms\" must be a number"},
      {R"({"cmd":"tap","value":"nothing-here"})", "no visible control with tap value 'nothing-here'"},
      {R"({"cmd":"answer","button":1})", "no alert is open"},
      {R"({"cmd":"clock"})", "clock needs \"epoch\" or \"add\""},
  };
  for (const Case& c : cases) EXPECT_EQ(runner.send(c.line), (Json{{"error", c.error}})) << c.line;
  EXPECT_EQ(runner.send(R"({"cmd":"state"})")["ok"], true);

  // Nobody listens on port 9: after their quick retries the notification registration and the
  // player's registration both give up, together, with one alert.
  Json alerts = Json::array();
  // Both have given up once all 200 sends are out (the one dialog may come up a little earlier).
  std::size_t sent = 0;
  for (int i = 0; i < 400 && (alerts.empty() || sent < 200); ++i) {
    runner.send(R"({"cmd":"idle"})");
    runner.send(R"({"cmd":"advance","ms":60})");
    alerts = runner.send(R"({"cmd":"alerts"})")["alerts"];
    sent = runner.send(R"({"cmd":"requests"})")["requests"].size();
  }
  // The last send's failure comes back on real time: it is let in before the dialog is answered,
  // or it would give up after the OK and take that OK's new attempt with it.
  runner.send(R"({"cmd":"idle"})");
  runner.send(R"({"cmd":"advance","ms":60})");
  runner.send(R"({"cmd":"idle"})");
  alerts = runner.send(R"({"cmd":"alerts"})")["alerts"];
  ASSERT_EQ(sent, 200u);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], (Json{{"title", "通信错误"}, {"message", "请在信号好的环境下重新尝试。"}, {"buttons", {"OK"}}}));
  EXPECT_EQ(runner.send(R"({"cmd":"answer","button":2})"), (Json{{"error", "button 2 is not on the alert"}}));
  EXPECT_EQ(runner.send(R"({"cmd":"answer","button":1})")["ok"], true);
  EXPECT_EQ(runner.send(R"({"cmd":"alerts"})")["alerts"], Json::array());
  Json state = runner.send(R"({"cmd":"state"})")["state"];
  EXPECT_EQ(state["scene"], "Controller.start");
  EXPECT_EQ(state["modal"], true) << "OK tries the registration again, under the busy modal";
  // 100 sends of each registration, then the player's registration once more (reminders stay off
  // for the launch: the notification registration is not asked again). The new send goes out
  // after the tap, on the game's own time: it is waited for, a millisecond at a time.
  std::size_t after = 0;
  for (int i = 0; i < 200 && after < 201; ++i) {
    runner.send(R"({"cmd":"idle"})");
    after = runner.send(R"({"cmd":"requests"})")["requests"].size();
    if (after < 201) runner.send(R"({"cmd":"advance","ms":1})");
  }
  EXPECT_EQ(after, 201u);
}

}  // namespace
}  // namespace velmora::game
