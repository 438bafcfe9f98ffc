// The roulette as QA drives it, in velmora-headless and in the desktop build offscreen: from the
// charge screen the player opens the wheel, watches the server's web video, spins, stops, and is
// granted the prize the pointer shows — in the real rendering too, where the pixels under the
// pointer are the ground colour of the prize granted.
#include "game/module/roulette/roulette_model.h"
#include "support/ads_player.h"
#include "support/game_fixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace velmora::game {
namespace {

using Kind = RouletteModel::Kind;

class BonusRunner : public testing::ServerSuite {
 protected:
  /// Registers with a first launch, marks the prologue and the tutorial as seen, launches
  /// `program` again and plays up to a spinning wheel bought with the server's video.
  std::unique_ptr<testing::DriverProcess> spinning(const std::string& program, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--server", server().baseUrl(), "--documents", (dir_.path() / "documents").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    {
      testing::DriverProcess first(program, args);
      first.send(R"({"cmd":"idle"})");
      first.send(R"({"cmd":"advance","ms":500})");
      first.send(R"({"cmd":"idle"})");
      EXPECT_EQ(first.send(R"({"cmd":"quit"})")["ok"], true);
      EXPECT_EQ(first.wait(), 0);
    }
    const std::filesystem::path record = dir_.path() / "documents" / "playerInfo.txt";
    Json player = *json::decode(std::string(std::istreambuf_iterator<char>(std::ifstream(record).rdbuf()), {}));
    player["prologue"] = 1;
    player["tutorial"] = 3;
    std::ofstream(record) << player.dump();

    auto runner = std::make_unique<testing::DriverProcess>(program, args);
    auto send = [&runner](const std::string& line) { return runner->send(line); };
    for (const char* line : {R"({"cmd":"idle"})", R"({"cmd":"advance","ms":3000})", R"({"cmd":"idle"})",
                             R"({"cmd":"advance","ms":1000})"}) {
      send(line);
    }
    EXPECT_EQ(send(R"({"cmd":"state"})")["state"]["scene"], "Controller.play");
    // The first home screen of the day makes the day's share offer (once the walls are known):
    // declined.
    Json offers = send(R"({"cmd":"alerts"})")["alerts"];
    if (!offers.empty() && offers[0]["title"] == "☆1天1次的特别机会☆") send(R"({"cmd":"answer","button":2})");
    EXPECT_EQ(send(R"({"cmd":"tap","value":"charge"})")["ok"], true);
    for (const char* line : {R"({"cmd":"idle"})", R"({"cmd":"advance","ms":1000})", R"({"cmd":"idle"})",
                             R"({"cmd":"advance","ms":1000})"}) {
      send(line);
    }
    testing::closeHouseAds(*runner);  // the interstitial a new screen may bring
    EXPECT_EQ(send(R"({"cmd":"tap","value":"roulette"})")["ok"], true);
    send(R"({"cmd":"advance","ms":500})");
    EXPECT_EQ(send(R"({"cmd":"state"})")["state"]["overlay"], "Controller.bonus");

    EXPECT_EQ(send(R"({"cmd":"tap","value":"play"})")["ok"], true);
    EXPECT_EQ(send(R"({"cmd":"alerts"})")["alerts"][0]["buttons"], (Json{"看动画", "不看"}));
    send(R"({"cmd":"answer","button":1})");
    send(R"({"cmd":"idle"})");
    // The stock configuration's web video: the server's page in the browser, played to its end,
    // sends the player back into the game.
    const Json urls = send(R"({"cmd":"urls"})")["urls"];
    EXPECT_EQ(urls.size(), 1u) << urls.dump();
    const std::string back = urls.empty() ? "" : testing::watchWebVideo(urls[0].get<std::string>());
    EXPECT_FALSE(back.empty()) << urls.dump();
    send(R"({"cmd":"advance","ms":2000})");
    EXPECT_EQ(send(R"({"cmd":"alerts"})")["alerts"], Json::array()) << "nothing before the player comes back";
    EXPECT_EQ(send(Json{{"cmd", "open"}, {"url", back}}.dump())["ok"], true);
    send(R"({"cmd":"advance","ms":500})");
    EXPECT_EQ(send(R"({"cmd":"alerts"})")["alerts"], (Json{{{"title", ""}, {"message", "转动奖励轮盘"}, {"buttons", {"PLAY"}}}}))
        << "the video paid out";
    send(R"({"cmd":"answer","button":1})");
    const Json spun = send(R"({"cmd":"state"})")["state"];
    EXPECT_EQ(spun["playerInfoData"]["roulette_time"], spun["clock"]);
    return runner;
  }
  /// Lets it turn, stops it and waits until it rests; the prize message shown. A potion prize is
  /// claimed from the server, and the charge screen beneath answers the claim with an alert of its
  /// own behind the prize's.
  static std::string stopped(testing::DriverProcess& runner) {
    runner.send(R"({"cmd":"advance","ms":1200})");
    EXPECT_EQ(runner.send(R"({"cmd":"tap","value":"stop"})")["ok"], true);
    runner.send(R"({"cmd":"advance","ms":5000})");
    Json alerts = runner.send(R"({"cmd":"alerts"})")["alerts"];
    if (alerts.empty()) {
      ADD_FAILURE() << "no prize message";
      return "";
    }
    const std::string message = alerts[0]["message"].get<std::string>();
    const Json prize = prizeOf(message);
    const bool claimed = !prize.is_null() && prize["key"] == Json(Kind::potionItem);
    if (claimed) {
      // The claim's answer from the server, whenever it comes.
      runner.send(R"({"cmd":"idle"})");
      runner.send(R"({"cmd":"advance","ms":100})");
      alerts = runner.send(R"({"cmd":"alerts"})")["alerts"];
    }
    EXPECT_EQ(alerts.size(), claimed ? 2u : 1u) << alerts.dump();
    if (claimed && alerts.size() == 2) {
      EXPECT_EQ(alerts[1]["message"], "使用了" + message) << "the charge screen's answer to the claim";
    }
    return message;
  }
  /// The table entry whose message this is (null when none).
  static Json prizeOf(const std::string& message) {
    for (const Json& prize : roulette_model().table) {
      if (RouletteModel::message(prize) == message) return prize;
    }
    return Json();
  }

  testing::TempDir dir_;
};

TEST_F(BonusRunner, headless_the_prize_granted_is_the_sector_under_the_pointer) {
  std::unique_ptr<testing::DriverProcess> runner = spinning(VELMORA_HEADLESS_BINARY);
  const std::string message = stopped(*runner);
  const Json wheel = testing::findNode(runner->send(R"({"cmd":"tree"})")["tree"],
                                       [](const Json& node) { return field(node, "name") == "roulette_wheel"; });
  ASSERT_TRUE(wheel["rotation"].is_number()) << wheel.dump();
  const Json prize = roulette_model().table[static_cast<std::size_t>(RouletteModel::sector(wheel["rotation"].get<double>()) - 1)];
  EXPECT_EQ(message, RouletteModel::message(prize));
  EXPECT_EQ(runner->send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(runner->wait(), 0);
}

#ifdef VELMORA_DESKTOP_BINARY
TEST_F(BonusRunner, offscreen_the_rendered_wheel_shows_the_granted_prize_under_the_pointer) {
  std::unique_ptr<testing::DriverProcess> game = spinning(VELMORA_DESKTOP_BINARY, {"--offscreen"});
  const std::string message = stopped(*game);
  const Json prize = prizeOf(message);
  ASSERT_FALSE(prize.is_null()) << message;
  // The messages read, the wheel is seen at rest without the alerts' shade.
  while (!game->send(R"({"cmd":"alerts"})")["alerts"].empty()) {
    ASSERT_EQ(game->send(R"({"cmd":"answer","button":1})")["ok"], true);
  }
  game->send(R"({"cmd":"advance","ms":100})");
  const std::filesystem::path shot = dir_.path() / "rest.png";
  ASSERT_EQ(game->send(R"({"cmd":"screenshot","path":")" + shot.string() + R"("})")["ok"], true);
  EXPECT_EQ(game->send(R"({"cmd":"quit"})")["ok"], true);
  EXPECT_EQ(game->wait(), 0);

  // Straight below the pointer's tip, between the sector's label and the rim. A wheel at rest with
  // the tip on a line between two sectors shows the line there: then the ground next to the line
  // on one side must be the prize's.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(surface), 640);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  struct Rgb {
    int r, g, b;
  };
  auto at = [&](int x) {
    const auto p = *reinterpret_cast<const std::uint32_t*>(data + 358 * stride + x * 4);
    return Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  };
  const Rgb grounds[] = {{0, 0, 0}, {0xa8, 0xe6, 0xcf}, {0xff, 0xe6, 0x9a}, {0xff, 0xb3, 0xc7}, {0xcd, 0xb9, 0xf5}};
  // The prize kind whose ground a pixel shows, 0 for none (a line, a label).
  auto kindAt = [&](int x) {
    const Rgb c = at(x);
    for (int kind = 1; kind <= 4; ++kind) {
      const Rgb& g = grounds[kind];
      if (std::abs(c.r - g.r) <= 12 && std::abs(c.g - g.g) <= 12 && std::abs(c.b - g.b) <= 12) return kind;
    }
    return 0;
  };
  auto nearestGround = [&](int step) {
    for (int x = 320 + step; std::abs(x - 320) <= 16; x += step) {
      if (int kind = kindAt(x)) return kind;
    }
    return 0;
  };
  const int want = prize["key"].get<int>();
  const int under = kindAt(320);
  if (under != 0) {
    EXPECT_EQ(under, want) << message;
  } else {
    EXPECT_TRUE(nearestGround(-1) == want || nearestGround(1) == want)
        << message << ": the tip is on a line with grounds " << nearestGround(-1) << " and " << nearestGround(1)
        << " beside it";
  }
  cairo_surface_destroy(surface);
}
#endif

}  // namespace
}  // namespace velmora::game
