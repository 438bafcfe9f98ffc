// A player moves from one device to another with a transfer code: the desktop's game at stage 3
// asks for a code on the profile overlay, a new install types it on its start screen and plays on
// at stage 3 with the same icons, and the desktop at its next start is told the data moved and
// starts as a new player. Two velmora-headless processes against a real velmora-server.
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace velmora::game {
namespace {

Json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

std::vector<std::string> launchArgs(const testing::ServerProcess& server, const std::filesystem::path& documents,
                                    std::vector<std::string> more = {}) {
  std::vector<std::string> args{"--server", server.baseUrl(), "--documents", documents.string(),
                                "--resources", VELMORA_RESOURCE_DIR};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Plays on (answers arriving, the clock moving, episodes tapped through, dialogs closed with their
// first button, each title kept) until the state matches; a bounded number of steps.
Json playUntil(testing::DriverProcess& game, const std::function<bool(const Json&)>& done,
               std::vector<std::string>* titles = nullptr) {
  for (int step = 0; step < 240; ++step) {
    game.send(R"({"cmd":"idle"})");
    Json alerts = game.send(R"({"cmd":"alerts"})")["alerts"];
    if (!alerts.empty()) {
      if (titles) titles->push_back(toText(alerts[0]["title"]) + ": " + toText(alerts[0]["message"]));
      game.send(R"({"cmd":"answer","button":1})");
      continue;
    }
    Json state = game.send(R"({"cmd":"state"})")["state"];
    if (done(state)) return state;
    if (state["scene"] == "Controller.screen") game.send(R"({"cmd":"tap","x":320,"y":900})");
    game.send(R"({"cmd":"advance","ms":500})");
  }
  ADD_FAILURE() << "the game never reached the state it should";
  return game.send(R"({"cmd":"state"})")["state"];
}

bool atHome(const Json& state) { return state["scene"] == "Controller.play" && state["overlay"] == ""; }

TEST(TransferRunner, the_desktop_player_moves_to_a_new_install_with_a_code_and_the_desktop_starts_anew) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::filesystem::path desktopDocs = dir.path() / "desktop";
  const std::filesystem::path phoneDocs = dir.path() / "phone";

  // The desktop player gets to stage 3 by playing two stages.
  {
    testing::DriverProcess autoplay(VELMORA_HEADLESS_BINARY, launchArgs(server, desktopDocs, {"--autoplay", "2"}));
    ASSERT_EQ(autoplay.wait(), 0);
  }
  std::string uid;
  std::string code;
  Json icons;
  {
    testing::DriverProcess desktop(VELMORA_HEADLESS_BINARY, launchArgs(server, desktopDocs));
    Json state = playUntil(desktop, atHome);
    ASSERT_EQ(state["playerInfoData"]["storyPhase"], 3);
    uid = toText(state["userInfoData"]["id"]);
    Json tree = desktop.send(R"({"cmd":"tree"})")["tree"];
    Json status = testing::findNode(tree, [](const Json& n) { return field(n, "name") == "status"; });
    ASSERT_FALSE(status.is_null());
    Json tap{{"cmd", "tap"},
             {"x", status["x"].get<double>() + status["width"].get<double>() / 2},
             {"y", status["y"].get<double>() + status["height"].get<double>() / 2}};
    desktop.send(tap.dump());
    desktop.send(R"({"cmd":"advance","ms":400})");
    ASSERT_EQ(desktop.send(R"({"cmd":"state"})")["state"]["overlay"], "Controller.profile");
    EXPECT_EQ(desktop.send(R"({"cmd":"enter_code","code":"22222222"})"),
              (Json{{"error", "the start screen offers no transfer code entry"}}));

    Json answer = desktop.send(R"({"cmd":"transfer_code"})");
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    code = toText(answer["code"]);
    ASSERT_EQ(code.size(), 8u);
    // What the player reads off the screen.
    EXPECT_EQ(answer["shown"], "继承码 " + code.substr(0, 4) + "-" + code.substr(4));
    EXPECT_EQ(toText(answer["expiry"]).rfind("有效期至 ", 0), 0u) << answer["expiry"];
    EXPECT_NE(toText(answer["expiry"]).find("仅限使用一次"), std::string::npos);
    desktop.send(R"({"cmd":"quit"})");
    EXPECT_EQ(desktop.wait(), 0);
    icons = readJson(desktopDocs / "doll_data.txt");
  }

  // A new install: the start screen offers the code entry beside the normal start.
  {
    testing::DriverProcess phone(VELMORA_HEADLESS_BINARY, launchArgs(server, phoneDocs, {"--transfer-offer"}));
    phone.send(R"({"cmd":"idle"})");
    phone.send(R"({"cmd":"advance","ms":500})");
    phone.send(R"({"cmd":"idle"})");
    Json tree = phone.send(R"({"cmd":"tree"})")["tree"];
    for (const char* label : {"开始游戏", "输入继承码"}) {
      EXPECT_FALSE(testing::findNode(tree, [&](const Json& n) { return field(n, "text") == label; }).is_null()) << label;
    }
    EXPECT_EQ(phone.send(R"({"cmd":"state"})")["state"]["scene"], "Controller.start") << "it waits for the choice";

    struct Wrong {
      const char* code;
      const char* message;
    } wrong[] = {
        {"2222", "请输入8位继承码。"},
        {"2222-2222", "继承码不正确。请确认后重新输入。"},
    };
    for (const Wrong& w : wrong) {
      phone.send(R"({"cmd":"advance","ms":500})");  // the busy modal of the try before is gone
      Json entered = phone.send(Json{{"cmd", "enter_code"}, {"code", w.code}}.dump());
      ASSERT_EQ(entered["alerts"].size(), 1u) << entered.dump();
      EXPECT_EQ(entered["alerts"][0]["message"], w.message);
      EXPECT_EQ(entered["scene"], "Controller.start");
      phone.send(R"({"cmd":"answer","button":1})");
    }

    std::string typed = code.substr(0, 4) + "-" + code.substr(4);
    phone.send(R"({"cmd":"advance","ms":500})");
    Json entered = phone.send(Json{{"cmd", "enter_code"}, {"code", typed}}.dump());
    ASSERT_EQ(entered["ok"], true) << entered.dump();
    std::vector<std::string> titles;
    Json state = playUntil(phone, atHome, &titles);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "数据继承: 数据继承完成。欢迎回来！");
    EXPECT_EQ(toText(state["userInfoData"]["id"]), uid) << "the player's identity moved";
    EXPECT_EQ(state["playerInfoData"]["storyPhase"], 3) << "and plays on at stage 3";
    EXPECT_EQ(readJson(phoneDocs / "doll_data.txt"), icons) << "with the same icons";
    EXPECT_FALSE(std::filesystem::exists(phoneDocs / "transfer_restore.txt"));
    phone.send(R"({"cmd":"quit"})");
    EXPECT_EQ(phone.wait(), 0);
  }

  // The desktop at its next start: told, then a new player.
  {
    testing::DriverProcess desktop(VELMORA_HEADLESS_BINARY, launchArgs(server, desktopDocs));
    std::vector<std::string> titles;
    Json state = playUntil(
        desktop, [](const Json& s) { return s["scene"] != "Controller.start" && s["userInfoData"].contains("id"); },
        &titles);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "数据已转移: 本设备的数据已通过继承码转移到其他设备。本设备将作为新玩家开始。");
    EXPECT_NE(toText(state["userInfoData"]["id"]), uid);
    EXPECT_EQ(state["playerInfoData"]["storyPhase"], 1);
    EXPECT_NE(readJson(desktopDocs / "userInfo.txt")["uid"], uid);
    desktop.send(R"({"cmd":"quit"})");
    EXPECT_EQ(desktop.wait(), 0);
  }
}

// The snapshot goes to the server at suspend and at exit only when the progress changed since the
// last one the server took; a change (here a stage the player cleared) is sent at the next occasion.
TEST(TransferRunner, the_progress_is_saved_at_suspend_and_exit_when_it_changed) {
  testing::ServerProcess server;
  testing::TempDir dir;
  testing::DriverProcess game(VELMORA_HEADLESS_BINARY, launchArgs(server, dir.path() / "documents"));
  playUntil(game, atHome);
  auto saves = [&](testing::DriverProcess& runner) {
    const Json requests = runner.send(R"({"cmd":"requests"})")["requests"];
    Json sent = Json::array();
    for (const Json& r : requests) {
      if (r["url"] == server.baseUrl() + "transfer/save.php") sent.push_back(r["fields"]);
    }
    return sent;
  };
  ASSERT_EQ(saves(game).size(), 0u) << "nothing is sent before an occasion";
  game.send(R"({"cmd":"suspend"})");
  game.send(R"({"cmd":"idle"})");
  Json sent = saves(game);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["version"], "0");
  Json documents = Json::parse(toText(sent[0]["documents"]));
  EXPECT_EQ(documents["playerInfo.txt"]["storyPhase"], 1);
  for (const char* name : {"doll_data.txt", "avatar_data.txt", "story_data.txt"}) EXPECT_TRUE(documents.contains(name)) << name;
  EXPECT_FALSE(documents.contains("userInfo.txt"));
  EXPECT_FALSE(documents.contains("charge_data.txt"));
  game.send(R"({"cmd":"resume"})");
  game.send(R"({"cmd":"exit"})");
  game.send(R"({"cmd":"idle"})");
  EXPECT_EQ(saves(game).size(), 1u) << "unchanged progress is not sent again";
  game.send(R"({"cmd":"quit"})");
  EXPECT_EQ(game.wait(), 0);

  // The next launch plays a stage: the next suspend sends the change over version 1.
  {
    testing::DriverProcess autoplay(VELMORA_HEADLESS_BINARY,
                                    launchArgs(server, dir.path() / "documents", {"--autoplay", "1"}));
    ASSERT_EQ(autoplay.wait(), 0);
  }
  testing::DriverProcess next(VELMORA_HEADLESS_BINARY, launchArgs(server, dir.path() / "documents"));
  playUntil(next, atHome);
  next.send(R"({"cmd":"suspend"})");
  next.send(R"({"cmd":"idle"})");
  Json later = saves(next);
  // The autoplay's own stage clear may have sent it already; then nothing is left to send.
  if (!later.empty()) {
    EXPECT_EQ(Json::parse(toText(later.back()["documents"]))["playerInfo.txt"]["storyPhase"], 2);
  }
  std::ifstream state(dir.path() / "documents" / "transfer_state.txt");
  Json saved = Json::parse(state);
  EXPECT_GE(saved["version"].get<int>(), 2) << "the stage-2 progress replaced the first snapshot";
  next.send(R"({"cmd":"quit"})");
  EXPECT_EQ(next.wait(), 0);
}

}  // namespace
}  // namespace velmora::game
