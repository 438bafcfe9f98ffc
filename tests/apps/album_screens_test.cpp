// The album in the window as QA scripts it (velmora --offscreen against a real server), for a
// player who has cleared two stages: the growth tab and the icon card, each compared with a stored
// picture within a tolerance. The growth stages' portraits are masked out of the comparison: they
// are drawn from the character's growth pictures, which change on their own; the album carries no
// ad in the built-in configuration. The references are
// rewritten only on request:
//   VELMORA_UPDATE_GOLDEN=1 build/bin/velmora_album_screens_tests
// writes tests/apps/golden/*.png from this machine's rendering (look at them before committing).
#include "support/ads_player.h"
#include "support/game_fixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmora::game {
namespace {

struct Box {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class Picture {
 public:
  explicit Picture(const std::filesystem::path& file) {
    if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
      surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(loaded);
    }
  }
  ~Picture() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool ok() const { return surface_ != nullptr; }
  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }
  std::array<int, 3> at(int x, int y) const {
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

// The share of pixels (outside the masks) off by more than 24 on a channel, and the mean of the
// largest channel difference.
struct Diff {
  double mean = 0;
  double changed = 0;
};

Diff compare(const Picture& a, const Picture& b, const std::vector<Box>& masks) {
  Diff d;
  double n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      bool masked = false;
      for (const Box& box : masks) masked = masked || box.contains(x, y);
      if (masked) continue;
      std::array<int, 3> p = a.at(x, y);
      std::array<int, 3> q = b.at(x, y);
      int m = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
      d.mean += m;
      d.changed += m > 24 ? 1 : 0;
      ++n;
    }
  }
  if (n > 0) {
    d.mean /= n;
    d.changed /= n;
  }
  return d;
}

void expectMatchesGolden(const std::filesystem::path& shot, const std::string& name, const std::vector<Box>& masks) {
  const std::filesystem::path golden = std::filesystem::path(VELMORA_APPS_GOLDEN_DIR) / name;
  const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    std::printf("wrote %s\n", golden.c_str());
    return;
  }
  Picture got(shot);
  Picture want(golden);
  ASSERT_TRUE(got.ok()) << shot;
  ASSERT_TRUE(want.ok()) << "no reference " << golden << " (VELMORA_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(got.width(), want.width());
  ASSERT_EQ(got.height(), want.height());
  Diff d = compare(got, want, masks);
  EXPECT_LT(d.mean, 1.0) << name;
  EXPECT_LT(d.changed, 0.002) << name;
  if (::testing::Test::HasFailure()) {
    std::filesystem::path kept = std::filesystem::temp_directory_path() / ("failed-" + name);
    std::filesystem::copy_file(shot, kept, std::filesystem::copy_options::overwrite_existing);
    std::printf("kept the differing picture at %s\n", kept.c_str());
  }
}

// The screen rectangles of every picture in the tree whose path starts with `prefix`, clipped to
// the content area.
void collect(const Json& node, const std::function<bool(const Json&)>& wanted, std::vector<Box>& out) {
  if (wanted(node)) {
    int x = node["x"].get<int>(), y = node["y"].get<int>();
    out.push_back(Box{x, y, x + node["width"].get<int>(), y + node["height"].get<int>()});
  }
  for (const Json& child : node.value("children", Json::array())) collect(child, wanted, out);
}

TEST(AlbumScreens, the_growth_tab_and_the_icon_card_look_as_they_should) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::string documents = (dir.path() / "documents").string();
  {
    testing::DriverProcess play(VELMORA_DESKTOP_BINARY, {"--offscreen", "--server", server.baseUrl(), "--documents",
                                                         documents, "--autoplay", "2", "--shots",
                                                         (dir.path() / "autoplay").string()});
    ASSERT_EQ(play.wait(), 0) << "two stages cleared";
  }
  // Which icons the two stages turned up varies with the run: the first six, collected twice each.
  {
    std::ifstream in(std::filesystem::path(documents) / "doll_data.txt");
    Json icons = Json::parse(in);
    for (Json& icon : icons) {
      bool found = icon["id"].get<int>() <= 6;
      icon["unlock"] = found ? 1 : 0;
      icon["num"] = found ? 2 : 0;
    }
    std::ofstream(std::filesystem::path(documents) / "doll_data.txt", std::ios::trunc) << icons.dump();
  }
  testing::DriverProcess game(VELMORA_DESKTOP_BINARY,
                              {"--offscreen", "--server", server.baseUrl(), "--documents", documents});
  auto send = [&](const std::string& line) {
    Json answer = game.send(line);
    EXPECT_EQ(answer["ok"], true) << line << " -> " << answer.dump();
    return answer;
  };
  for (int i = 0; i < 3; ++i) {
    send(R"({"cmd":"idle"})");
    send(R"({"cmd":"advance","ms":1500})");
  }
  // The daily share offer of the day's first home screen.
  while (!send(R"({"cmd":"alerts"})")["alerts"].empty()) game.send(R"({"cmd":"answer","button":2})");
  ASSERT_EQ(send(R"({"cmd":"state"})")["state"]["scene"], "Controller.play");
  send(R"({"cmd":"tap","value":"story"})");
  send(R"({"cmd":"advance","ms":1000})");
  ASSERT_EQ(send(R"({"cmd":"state"})")["state"]["scene"], "Controller.album");
  // The house interstitial the scene change may bring is closed before the album is looked at,
  // and the banner's page has arrived.
  testing::closeHouseAds(game);
  send(R"({"cmd":"idle"})");
  send(R"({"cmd":"advance","ms":100})");

  std::filesystem::path growth = dir.path() / "album_growth.png";
  send(R"({"cmd":"screenshot","path":")" + growth.string() + R"("})");
  std::vector<Box> masked;
  collect(send(R"({"cmd":"tree"})")["tree"],
          [](const Json& node) { return node.value("image", "").rfind("Images/album/avatar/unlock/", 0) == 0; },
          masked);
  EXPECT_EQ(masked.size(), 16u - 13u) << "three stages are open";
  // The built-in configuration serves the album no ad: its banner would lie over the lowest row of
  // cards. Web views on the screen (there should be none) would be masked: the server's pages.
  const Json views = send(R"({"cmd":"webviews"})")["webviews"];
  for (const Json& view : views) {
    const int x = view["x"].get<int>(), y = view["y"].get<int>();
    if (view["visible"] != true || x >= 640) continue;  // the house interstitial waits off screen
    masked.push_back(Box{x, y, x + view["width"].get<int>(), y + view["height"].get<int>()});
    ADD_FAILURE() << "an ad on the album: " << view.dump();
  }
  expectMatchesGolden(growth, "album_growth.png", masked);
  {
    // The rate stays inside its pink field: the field's dark bottom edge (rows 95-96 under the
    // rate, x 350-460) is unbroken, where a rate drawn too low and too large cut through it.
    Picture shot(growth);
    ASSERT_TRUE(shot.ok());
    int broken = 0;
    for (int y = 95; y <= 96; ++y) {
      for (int x = 350; x < 460; ++x) {
        std::array<int, 3> p = shot.at(x, y);
        if (p[0] + p[1] + p[2] >= 300) ++broken;
      }
    }
    EXPECT_EQ(broken, 0) << "pixels of the rate over its field's edge";
  }

  send(R"({"cmd":"tap","x":320,"y":220})");  // the icon tab
  send(R"({"cmd":"advance","ms":500})");
  send(R"({"cmd":"tap","value":"unlock-doll"})");
  send(R"({"cmd":"advance","ms":1000})");
  ASSERT_EQ(send(R"({"cmd":"state"})")["state"]["overlay"], "Controller.museum");
  // Its picture flips between the icon's two frames at random: take it on the first.
  auto firstFrameShown = [&] {
    std::vector<Box> shown;
    collect(send(R"({"cmd":"tree"})")["tree"],
            [](const Json& node) { return node.value("name", "") == "museum_frame1" && node.value("visible", false); },
            shown);
    return !shown.empty();
  };
  for (int i = 0; i < 50 && !firstFrameShown(); ++i) send(R"({"cmd":"advance","ms":100})");
  std::filesystem::path card = dir.path() / "museum_card.png";
  send(R"({"cmd":"screenshot","path":")" + card.string() + R"("})");
  // The description's line breaks belong to the engine's text layout, pinned by its own tests.
  std::vector<Box> description;
  collect(send(R"({"cmd":"tree"})")["tree"], [](const Json& node) { return node.value("name", "") == "museum_detail"; },
          description);
  ASSERT_EQ(description.size(), 1u);
  expectMatchesGolden(card, "museum_card.png", description);
  send(R"({"cmd":"quit"})");
  EXPECT_EQ(game.wait(), 0);
}

// The parts of `area` outside every hole, as boxes.
std::vector<Box> around(const Box& area, const std::vector<Box>& holes) {
  std::vector<int> xs{area.x0, area.x1}, ys{area.y0, area.y1};
  for (const Box& h : holes) {
    for (int x : {h.x0, h.x1}) xs.push_back(std::clamp(x, area.x0, area.x1));
    for (int y : {h.y0, h.y1}) ys.push_back(std::clamp(y, area.y0, area.y1));
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Box> out;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      Box cell{xs[i], ys[j], xs[i + 1], ys[j + 1]};
      bool inHole = false;
      for (const Box& h : holes) inHole = inHole || h.contains((cell.x0 + cell.x1) / 2, (cell.y0 + cell.y1) / 2);
      if (!inHole) out.push_back(cell);
    }
  }
  return out;
}

// The ads of the built-in configuration as a player at stage 2 sees them in the window: the charge
// screen with its banner between the potions and the footer, and a line of the first episode with
// its row of icon ads under the text box, each compared with a stored picture. What moves on its
// own is masked: the potions' field (with the two characters) around the buttons, the roulette
// clock and the item count.
TEST(AdScreens, the_stage_2_charge_screen_and_a_story_line_show_their_ads_clear_of_the_controls) {
  testing::ServerProcess server;
  testing::TempDir dir;
  const std::filesystem::path shots = dir.path() / "autoplay";
  {
    testing::DriverProcess play(VELMORA_DESKTOP_BINARY, {"--offscreen", "--server", server.baseUrl(), "--documents",
                                                         (dir.path() / "documents").string(), "--autoplay", "2",
                                                         "--shots", shots.string()});
    ASSERT_EQ(play.wait(), 0) << "two stages cleared";
  }
  std::vector<std::filesystem::path> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(shots)) {
    if (entry.path().extension() == ".png") pictures.push_back(entry.path());
  }
  std::sort(pictures.begin(), pictures.end());
  auto treeOf = [](std::filesystem::path picture) {
    std::ifstream in(picture.replace_extension(".json"));
    return Json::parse(in);
  };
  auto hasView = [](const Json& node, const std::string& slot, int y) {
    return !testing::findNode(node, [&](const Json& n) {
              return n.value("name", "") == "webviewAds:" + slot && n.value("y", 0) == y && n.value("visible", false);
            }).is_null();
  };
  // After the first stage's clear: the episode's first line, then the first charge screen of
  // stage 2 with its banner up (a house interstitial over an entry takes it down).
  std::filesystem::path line, charge;
  bool cleared = false;
  for (const std::filesystem::path& picture : pictures) {
    const std::string name = picture.filename().string();
    cleared = cleared || name.find("Controller_charge_stage_clear") != std::string::npos;
    if (cleared && line.empty() && name.ends_with("-Controller_screen_line_1.png")) line = picture;
    if (!line.empty() && charge.empty() && name.ends_with("-Controller_charge.png") &&
        hasView(treeOf(picture), "charge_footer", 1136 - 190)) {
      charge = picture;
    }
  }
  ASSERT_FALSE(line.empty()) << "the first episode's first line was pictured";
  ASSERT_FALSE(charge.empty()) << "the charge screen of stage 2 was pictured with its banner";
  const Json lineTree = treeOf(line);
  EXPECT_TRUE(hasView(lineTree, "screen_icons", 1136 - 120)) << lineTree.dump().substr(0, 2000);
  expectMatchesGolden(line, "story_line_ads.png", {});

  const Json chargeTree = treeOf(charge);
  // The potions wander, and the two characters with them, over the field between the header and
  // the banner: masked, but for the buttons standing over it (drawn above the potions), which are
  // compared; so are the header, the banner and the footer.
  std::vector<Box> buttons;
  collect(chargeTree,
          [](const Json& node) {
            const std::string value = node.value("value", "");
            return node.value("visible", false) &&
                   (value == "charge" || value == "roulette" || value == "review" || value == "share" || value == "exp");
          },
          buttons);
  // The round buttons' corners show what passes behind them: only their inner part is compared.
  for (Box& b : buttons) b = Box{b.x0 + 25, b.y0 + 25, b.x1 - 25, b.y1 - 25};
  std::vector<Box> moving = around(Box{0, 200, 640, 940}, buttons);
  // The item count depends on which offers the two stages met.
  collect(chargeTree,
          [](const Json& node) { return node.value("name", "") == "roulette_clock" || node.value("value", "") == "consume"; },
          moving);
  expectMatchesGolden(charge, "charge_stage2_ads.png", moving);
}

}  // namespace
}  // namespace velmora::game
