// A screenshot of a small scene with Chinese text, compared with a stored reference within a
// tolerance. The reference is regenerated only on request:
//   VELMORA_UPDATE_GOLDEN=1 build/bin/velmora_sdl_tests --gtest_filter='Golden.*'
// writes tests/sdl/golden/*.png from this machine's rendering (look at them before committing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

// A phone-sized busy screen: a picture, a panel with a title and message, the spinner, symbols.
void buildScene(Display& display, const test::TempDir& dir) {
  auto bg = display.newRect(nullptr, 320, 568, 640, 1136);
  bg->fill = Color{250, 236, 240, 255};
  // Pixel indexes run 0 to 63, so 31.5 is the middle and everything beyond radius 31 is
  // transparent. The halves differ in colour so that a mirrored copy can't pass for a plain one.
  test::writePng(dir / "badge.png", 64, 64, [](int x, int y) {
    const double d = std::hypot(x - 31.5, y - 31.5);
    if (d > 31) return Color{0, 0, 0, 0};
    return x < 32 ? Color{216, 40, 60, 255} : Color{255, 200, 80, 255};
  });
  // Copy 0 is plain, copy 1 is mirrored left to right and enlarged by half, copy 2 is turned 45
  // degrees and translucent. They stand at x 160, 320 and 480.
  for (int i = 0; i < 3; ++i) {
    auto img = display.newImage(nullptr, (dir / "badge.png").string(), 0, 0);
    img->x = 160 + 160 * i;
    img->y = 180;
    img->xScale = i == 1 ? -1.5 : 1.0;
    img->yScale = i == 1 ? 1.5 : 1.0;
    img->rotation = i == 2 ? 45 : 0;
    img->alpha = i == 2 ? 0.6 : 1;
  }
  auto title = display.newText(TextDef{.text = "第一章　初次见面", .x = 320, .y = 300, .font = std::string(systemFontBold),
                                       .fontSize = 40, .color = {90, 40, 60, 255}});
  // Children of the panel are placed relative to it: the spinner at (0, -20) shows at (320, 548),
  // and moving the panel moves the box, spinner and label together.
  auto panel = display.newGroup();
  panel->x = 320;
  panel->y = 568;
  auto box = display.newRoundedRect(panel, 0, 0, 350, 250, 5);
  box->fill = Color{0, 0, 0, 200};
  auto spinner = display.newSpinner(panel, 0, -20, 100, 100);
  // A running spinner makes the picture depend on game time, so a caller has to advance by the
  // same amount before each shot as it did for the reference.
  spinner->start();
  auto loading = display.newText(TextDef{.parent = panel, .text = "读取中…", .x = 0, .y = 80,
                                         .font = std::string(systemFontBold), .fontSize = 30});
  auto line = display.newText(TextDef{.text = "这个应用很有趣！❤ ☆☆☆", .x = 320, .y = 820, .fontSize = 32,
                                      .color = {60, 60, 67, 255}});
  // 32 full-width characters at size 26 need about 832 units, so the 480 limit forces a wrap and
  // puts centred line breaks into the picture.
  auto wrap = display.newText(TextDef{.text = "图标上限增加了。回复饮料可以在商店里买到，每天分享还能得到奖励。",
                                      .x = 320, .y = 940, .width = 480, .fontSize = 26,
                                      .align = TextAlign::center, .color = {30, 30, 30, 255}});
  auto ring = display.newCircle(nullptr, 560, 1060, 40);
  ring->fill = Color{255, 255, 255, 120};
  ring->stroke = Color{216, 40, 60, 255};
  ring->strokeWidth = 6;
}

// The fatal checks and the skip return from this function only, not from the calling test, so call
// it as the test's last step.
void expectMatchesGolden(Desktop& desktop, const test::TempDir& dir, const std::string& name) {
  const std::filesystem::path golden = std::filesystem::path(VELMORA_SDL_GOLDEN_DIR) / name;
  const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(desktop.screenshot(golden));
    GTEST_SKIP() << "wrote " << golden;
  }
  auto shot = test::grab(desktop, dir, name);
  ASSERT_TRUE(shot && shot->ok());
  test::Picture want(golden);
  ASSERT_TRUE(want.ok()) << "no reference " << golden << " (VELMORA_UPDATE_GOLDEN=1 writes it)";
  // Sizes must agree before the pixels are compared one against the other.
  ASSERT_EQ(shot->width(), want.width());
  ASSERT_EQ(shot->height(), want.height());
  const test::PictureDiff d = compare(*shot, want);
  // Both limits are non-fatal, so a miss still reaches the copy below.
  EXPECT_LT(d.mean, 1.0) << "kept at " << dir.path() / name;
  EXPECT_LT(d.changed, 0.002) << "kept at " << dir.path() / name;
  // True for a failure anywhere in the current test. The copy is named like
  // failed-chinese_scene.png, and overwriting is needed because copy_file would throw on one left
  // by an earlier run.
  if (testing::Test::HasFailure()) {
    // Keep the picture that differs for a look.
    std::filesystem::copy_file(dir / name, std::filesystem::temp_directory_path() / ("failed-" + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST(Golden, a_chinese_scene_matches_its_reference) {
  test::TempDir dir;
  Desktop desktop(test::offscreenConfig());
  buildScene(desktop.platform().display(), dir);
  desktop.advance(1000);
  expectMatchesGolden(desktop, dir, "chinese_scene.png");
}

TEST(Golden, the_same_scene_letterboxed_in_a_wide_window_with_an_alert) {
  test::TempDir dir;
  // 640 / 1136 is the smaller scale, about 0.563, so the scene is drawn about 360 pixels wide with
  // bars of about 180 on either side.
  Desktop desktop(test::offscreenConfig(720, 640));
  buildScene(desktop.platform().display(), dir);
  desktop.platform().alerts().showAlert(
      AlertDef{.title = "图标上限增加了。", .message = "分享给朋友，\n就能得到回复饮料。", .buttons = {"以后再说", "分享"}});
  desktop.advance(1000);
  expectMatchesGolden(desktop, dir, "letterboxed_alert.png");
}

}  // namespace
}  // namespace velmora::engine::sdl
