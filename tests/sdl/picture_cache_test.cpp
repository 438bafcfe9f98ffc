// The picture cache keeps to its byte budget: the pictures used least recently go, the screen in
// front keeps what it shows even past the budget, and a picture that went loads again when needed.
#include <gtest/gtest.h>

#include "sdl_test_support.h"

namespace velmora::engine::sdl {
namespace {

constexpr int kSide = 512;  // a picture of 1 MiB decoded
constexpr std::size_t kMiB = std::size_t{1} << 20;

class PictureCacheTest : public testing::Test {
 protected:
  static DesktopConfig config() {
    DesktopConfig c = test::offscreenConfig();
    c.sdl.pictureCacheBytes = 4 * kMiB;
    return c;
  }
  PictureCacheTest() : desktop(config()) {
    for (int i = 0; i < 12; ++i) {
      test::writePng(file(i), kSide, kSide, [i](int, int) { return Color{20 * i, 100, 200, 255}; });
    }
  }
  std::string file(int i) const { return (dir / ("p" + std::to_string(i) + ".png")).string(); }
  // Shows pictures `first` .. `last` together for a frame, then takes them off.
  void show(int first, int last) {
    std::vector<std::shared_ptr<Image>> shown;
    for (int i = first; i <= last; ++i) {
      shown.push_back(desktop.platform().display().newImage(
          ImageDef{.path = file(i), .x = 50.0 + 20 * (i - first), .y = 300, .width = 100.0, .height = 100.0}));
    }
    desktop.advance(20);
    for (auto& image : shown) image->removeSelf();
    desktop.advance(20);
  }
  SdlBackend::PictureCacheBooks books() { return desktop.backend().pictureCache(); }
  test::TempDir dir;
  Desktop desktop;
};

TEST_F(PictureCacheTest, the_budget_holds_the_least_recently_used_go_and_come_back_when_shown_again) {
  for (int i = 0; i < 12; ++i) show(i, i);
  EXPECT_EQ(books().loads, 12u);
  EXPECT_GE(books().evictions, 8u);
  EXPECT_LE(books().peakBytes, 4 * kMiB) << "one picture a screen: never over the budget";
  EXPECT_LE(books().bytes, 4 * kMiB);

  show(11, 11);
  EXPECT_EQ(books().loads, 12u) << "a recent picture is still there";
  show(0, 0);
  EXPECT_EQ(books().loads, 13u) << "the oldest went and loads again";
}

TEST_F(PictureCacheTest, a_screen_that_needs_more_than_the_budget_keeps_all_it_shows) {
  show(0, 5);
  EXPECT_EQ(books().loads, 6u) << "six pictures of 1 MiB on one screen, none thrown out while drawing";
  EXPECT_GE(books().peakBytes, 6 * kMiB);
  show(6, 6);
  EXPECT_LE(books().bytes, 4 * kMiB) << "back within the budget once that screen is gone";
}

}  // namespace
}  // namespace velmora::engine::sdl
