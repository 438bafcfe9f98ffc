// The numbers and labels of the album and the profile, and the album's ad slot on both platforms.
#include "game/controller/album.h"
#include "game/view/album_view.h"
#include "game/view/profile_view.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// A rate is rounded, not cut: 3 / 16 = 18.75 reads 18.8. A total of 0 gives 0.0 instead of a
// division by zero.
TEST(AlbumNumbers, RatesAndCompletionReadWithOneDecimal) {
  struct Case {
    double count, total;
    const char* text;
  } rates[] = {{3, 16, "18.8"}, {0, 16, "0.0"}, {16, 16, "100.0"}, {3, 19, "15.8"}, {5, 0, "0.0"}};
  for (const Case& c : rates) EXPECT_EQ(AlbumView::rateText(c.count, c.total), c.text) << c.count << "/" << c.total;
  // The mean of three shares, not one pooled share: 12.5, 21.05 and 31.25 percent give 21.6, where
  // 14 of 75 would give 18.7.
  EXPECT_EQ(ProfileView::completion(5, 40, 4, 19, 5, 16), "21.6");
  EXPECT_EQ(ProfileView::completion(0, 0, 0, 0, 0, 0), "0.0");
  EXPECT_EQ(ProfileView::completion(48, 48, 19, 19, 16, 16), "100.0");
}

// Episodes run up to 16; beyond that the number starts again for the extras, so 17 becomes extra 1
// and 18 extra 2.
TEST(AlbumNumbers, EpisodesAndExtraStoriesAreLabelled) {
  EXPECT_EQ(AlbumView::storyLabel(1, "茶杯里的小床"), "第1话   茶杯里的小床");
  EXPECT_EQ(AlbumView::storyLabel(16, "重新开始"), "第16话   重新开始");
  EXPECT_EQ(AlbumView::storyLabel(17, "备用钥匙"), "番外篇1   备用钥匙");
  EXPECT_EQ(AlbumView::storyLabel(18, "？？？"), "番外篇2   ？？？");
}

// An empty type is placed like "icon". Off Android the slot sits higher, a banner by 5 (941
// instead of 946) and icons by 20 (926), and icons also start at x -10.
TEST(AlbumNumbers, TheAdSlotFollowsTheAdsTypeAndThePlatform) {
  struct Case {
    const char* adsType;
    bool android;
    const char* name;
    double x, y, height;
  } cases[] = {
      {"banner", false, "album_footer", 0, 1136 - 190 - 5, 100},
      {"banner", true, "album_footer", 0, 1136 - 190, 100},
      {"icon", false, "album_icon_home", -10, 1136 - 190 - 20, 135},
      {"", true, "album_icon_home", 0, 1136 - 190, 135},
  };
  for (const Case& c : cases) {
    Json slot = AlbumScene::adSlot(c.adsType, c.android, 640, 1136);
    EXPECT_EQ(slot["name"], c.name) << c.adsType << c.android;
    EXPECT_EQ(slot["options"]["x"].get<double>(), c.x);
    EXPECT_EQ(slot["options"]["y"].get<double>(), c.y);
    EXPECT_EQ(slot["options"]["width"].get<double>(), 640);
    EXPECT_EQ(slot["options"]["height"].get<double>(), c.height);
    EXPECT_EQ(slot["options"]["service"], "nend");
  }
}

}  // namespace
}  // namespace velmora::game
