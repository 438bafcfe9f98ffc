// Ways out of the album's screens that must leave the player somewhere that answers: a replayed
// episode left with the back key, a fast double tap at an episode's end; the review reward that
// must never lower a limit and must reach the saved record; the interstitial chance on entering
// with the session's own default interval.
#include "album_fixture.h"

#include "game/controller/album.h"
#include "game/controller/playerInfo.h"
#include "game/model/user_model.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/module/json.h"
#include "game/module/main_config.h"
#include "game/view/album_view.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora::game {
namespace {

using testing::AlbumTest;

Json savedRecord(const std::filesystem::path& documents) {
  std::ifstream in(documents / "playerInfo.txt");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// The story tab's first cell, where a tap starts its episode again.
engine::Bounds firstEpisodeCell() {
  for (const engine::DisplayObjectPtr& cell : album_view().scroll->children()) {
    for (const engine::DisplayObjectPtr& part : std::static_pointer_cast<engine::Group>(cell)->children()) {
      if (part->value == "unlock") return part->contentBounds();
    }
  }
  return {};
}

TEST_F(AlbumTest, AReplayEndsOnTheBackKeyAndADoubleTapAtItsEndStartsNoOther) {
  launch();
  openAlbum();
  tapTab("story");
  ASSERT_TRUE(tapCell("unlock", 1));
  ASSERT_EQ(scene(), "Controller.screen");
  advance(400);
  Json answer = run(Json{{"cmd", "back"}});
  EXPECT_EQ(answer["taken"], true);
  EXPECT_EQ(scene(), "Controller.album") << "the back key leaves the replay";
  EXPECT_EQ(album_view().openTab, "story");
  EXPECT_TRUE(alertMessages().empty()) << "no question about quitting";
  EXPECT_EQ(playerInfo().integer("storyPhase"), 3) << "nothing recorded";

  // Through the episode again, with taps on the cell's place; the last one is a double tap.
  advance(400);
  engine::Bounds cell = firstEpisodeCell();
  const double x = (cell.xMin + cell.xMax) / 2;
  const double y = (cell.yMin + cell.yMax) / 2;
  ASSERT_GT(y, 0);
  tapAt(x, y);
  ASSERT_EQ(scene(), "Controller.screen");
  for (int i = 0; i < 200 && scene() == "Controller.screen"; ++i) {
    run(Json{{"cmd", "tap"}, {"x", x}, {"y", y}});
    advance(20);
  }
  ASSERT_EQ(scene(), "Controller.album");
  advance(80);
  run(Json{{"cmd", "tap"}, {"x", x}, {"y", y}});  // the double tap's second half
  advance(400);
  EXPECT_EQ(scene(), "Controller.album") << "the second tap was meant for the episode's end";
  tapAt(x, y);
  EXPECT_EQ(scene(), "Controller.screen") << "a tap of its own still opens the cell";
}

// A player whose share raised her limit to 20 is rewarded for her review: she keeps 20, and the
// saved record says so. The store page counts only after more than 10 seconds away.
TEST_F(AlbumTest, TheReviewRewardNeverLowersTheLimitAndIsSaved) {
  launch([](const std::filesystem::path& documents) {
    Json record = savedRecord(documents);
    record["potionLimit"] = 20;
    std::ofstream(documents / "playerInfo.txt") << record.dump();
  });
  albumLinks().showReview = [] {};
  albumLinks().removeReview = [] {};
  openAlbum();
  mainConfig().isDeveloped = false;
  AlbumScene* album = AlbumScene::current();
  ASSERT_TRUE(album);
  album->reviewEvent(Event("review-tapEventListener", Json{{"value", "review"}}));

  run(Json{{"cmd", "suspend"}});
  run(Json{{"cmd", "clock"}, {"add", 10}});
  run(Json{{"cmd", "resume"}});
  EXPECT_TRUE(alertMessages().empty()) << "exactly 10 seconds is not more than 10";
  EXPECT_NE(savedRecord(dir_->path() / "documents").value("review", 0), 1);

  run(Json{{"cmd", "suspend"}});
  run(Json{{"cmd", "clock"}, {"add", 11}});
  run(Json{{"cmd", "resume"}});
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"图标上限增加了。"}));
  Json saved = savedRecord(dir_->path() / "documents");
  EXPECT_EQ(saved["potionLimit"], 20) << "a reward never lowers a limit";
  EXPECT_EQ(saved["review"], 1);
  albumLinks() = {};
}

// A session without `page_interval` means the session's default, 3: a third of the entries, not
// every one.
TEST_F(AlbumTest, EnteringWithoutAnIntervalDrawsTheChanceOfTheSessionsDefault) {
  launch();
  for (int i = 0; i < 50 && !ads().ready; ++i) {
    ASSERT_TRUE(host_->settleNetwork(10000));
    advance(200);
  }
  ASSERT_TRUE(ads().ready) << "the ad configuration is in";
  userInfoData().erase("page_interval");
  userInfoData()["interstitial"] = 0;
  int shown = 0;
  const int entries = 60;
  for (int i = 0; i < entries; ++i) {
    sceneflow().gotoScene("Controller.play");
    ads().remove("interstitial");
    sceneflow().gotoScene("Controller.album");
    if (ads().showing_ads.contains("interstitial")) ++shown;
    ads().remove("interstitial");
  }
  EXPECT_GT(shown, 5);
  EXPECT_LT(shown, 40) << "not on every entry";
}

}  // namespace
}  // namespace velmora::game
