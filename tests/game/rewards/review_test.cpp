// The review prompt against a real velmora-server: its picture prepared at start-up into the image
// cache, a show before the picture is there (placeholder, then the picture), walls hidden, a second
// show; and the screens that show it: closing at stage 3, the reward once after a long enough visit
// to the store page on the charge and home screens, the home screen's stage-4 prompt, and the
// charge screen's limit button from its review side to its share side.
#include "rewards_fixture.h"

#include "game/controller/charge.h"
#include "game/controller/charge_reward.h"
#include "game/controller/playerInfo.h"
#include "game/controller/review.h"
#include "game/model/charge_model.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/view/charge_view.h"

#include <velmora/engine/runtime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace velmora::game {
namespace {

class ReviewTest : public testing::RewardsTest {
 protected:
  std::filesystem::path cachedPicture() const { return dir.path() / "tmp" / "review_popup.jpg"; }
  engine::Point centre(const engine::DisplayObjectPtr& object) {
    engine::Bounds box = object->contentBounds();
    return {(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
  }
  std::size_t promptsOnStage() {
    return headless().findAll([](const engine::DisplayObject& o) { return o.name == "review" && o.isOnStage(); }).size();
  }
  /// The record's `review` as saved in the documents folder.
  Json storedReview() {
    std::ifstream in(dir.path() / "documents" / PlayerInfo::document);
    std::optional<Json> stored = json::decode(std::string(std::istreambuf_iterator<char>(in), {}));
    return stored ? field(*stored, "review") : Json();
  }
  /// Leaves for the store and comes back `awayMs` later.
  void awayFor(int awayMs) {
    system(engine::SystemEventType::applicationSuspend);
    advance(awayMs);
    system(engine::SystemEventType::applicationResume);
  }
  void openCharge() {
    goTo(ChargeScene::name);
    advance(300);  // the busy modal fades out
  }
};

TEST_F(ReviewTest, walls_shown_at_start_up_prepare_the_picture_into_the_cache) {
  launch();
  ASSERT_FALSE(mainConfig().isDeveloped);
  EXPECT_TRUE(review().prepared);
  EXPECT_EQ(review().pictureUrl(), base() + "/assets/review_popup.jpg") << "the double slash the server answers";
  EXPECT_EQ(sentTo("/assets/review_popup.jpg").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(cachedPicture()));
  EXPECT_EQ(promptsOnStage(), 0u) << "preparing shows nothing";
}

TEST_F(ReviewTest, a_show_before_the_picture_is_there_shows_the_placeholder_then_the_picture) {
  launch();
  std::filesystem::remove(cachedPicture());
  review().prepared = false;
  testing::EventRecorder announced(review());
  review().show();
  ASSERT_TRUE(review().isShown());
  auto holder = std::dynamic_pointer_cast<engine::Group>(review().picture);
  ASSERT_TRUE(holder) << "an empty placeholder while the picture downloads";
  EXPECT_EQ(holder->numChildren(), 0u);
  EXPECT_TRUE(review().loading);
  EXPECT_TRUE(review().prepared);
  advance(300);
  EXPECT_EQ(announced.names(), std::vector<std::string>{"review-show"});

  settle(1);
  ASSERT_EQ(holder->numChildren(), 1u) << "the picture arrived into the placeholder";
  EXPECT_EQ(holder->child(0)->width, 560);
  EXPECT_EQ(holder->child(0)->height, 700);
  EXPECT_FALSE(review().loading);
  const double W = mainConfig()._W;
  const double H = mainConfig()._H;
  engine::Point picture = centre(holder->child(0));
  EXPECT_DOUBLE_EQ(picture.x, W / 2);
  EXPECT_DOUBLE_EQ(picture.y, H / 2);
  engine::Point close = centre(review().closeButton);
  EXPECT_NEAR(close.x, W - 80, 1);
  EXPECT_NEAR(close.y, H / 2 - 350 - 80, 1) << "80 above the picture's top edge";
  EXPECT_NEAR(centre(review().reviewArea).y, H / 2 + 350 - 80, 1) << "80 above its bottom edge";
  EXPECT_EQ(sentTo("/assets/review_popup.jpg").size(), 2u) << "start-up, then this show: one request each";
}

TEST_F(ReviewTest, walls_hidden_show_nothing) {
  launch();
  mainConfig().isDeveloped = true;
  review().show();
  EXPECT_FALSE(review().isShown());
  EXPECT_EQ(promptsOnStage(), 0u);
}

// A show while walls are hidden downloads nothing, so it must not count as the download done: the
// `prepare` that follows (walls shown by the server's answer) still fetches the picture.
TEST_F(ReviewTest, a_show_with_walls_hidden_leaves_the_preparing_to_do) {
  launch();
  std::filesystem::remove(cachedPicture());
  review().prepared = false;
  mainConfig().isDeveloped = true;
  review().show();
  EXPECT_FALSE(review().prepared);
  mainConfig().isDeveloped = false;
  review().prepare();
  settle(1);
  EXPECT_EQ(sentTo("/assets/review_popup.jpg").size(), 2u) << "start-up, then this prepare";
  EXPECT_TRUE(std::filesystem::is_regular_file(cachedPicture()));
}

TEST_F(ReviewTest, a_second_show_while_the_prompt_is_up_does_nothing) {
  launch();
  testing::EventRecorder announced(review());
  review().show();
  engine::GroupPtr first = review().group;
  review().show();
  advance(400);
  EXPECT_EQ(review().group, first);
  EXPECT_EQ(promptsOnStage(), 1u);
  EXPECT_EQ(announced.names(), std::vector<std::string>{"review-show"});
}

TEST_F(ReviewTest, closing_at_stage_3_stores_minus_3_and_the_button_asks_again) {
  launch(3);
  openCharge();
  ASSERT_FALSE(ads().showing_ads.empty()) << "the charge screen's banners are up";
  ASSERT_TRUE(headless().tap(charge_view().review));
  advance(300);
  ASSERT_TRUE(review().isShown());
  EXPECT_FALSE(ads().hidden.empty()) << "the banners went down when the prompt had appeared";

  ASSERT_TRUE(tapValue("close"));
  EXPECT_EQ(playerInfoData()["review"], -3);
  EXPECT_EQ(storedReview(), -3) << "saved";
  EXPECT_FALSE(review().isShown());
  EXPECT_TRUE(ads().hidden.empty()) << "and came back with its removal";
  advance(300);
  EXPECT_EQ(promptsOnStage(), 0u) << "faded out and gone";

  // -3 is still "not reviewed": the button shows the prompt again (the album's button reads the same).
  ASSERT_TRUE(headless().tap(charge_view().review));
  EXPECT_TRUE(review().isShown());
  EXPECT_TRUE(headless().openedUrls().empty());
  // The prompt belongs to no scene; the charge screen takes it down when it is left.
  goTo("Controller.play");
  EXPECT_FALSE(review().isShown());
}

TEST_F(ReviewTest, the_prompt_stays_up_across_a_scene_change_until_removed) {
  launch();
  review().show();
  goTo(ChargeScene::name);
  EXPECT_TRUE(review().isShown());
  EXPECT_EQ(promptsOnStage(), 1u);
}

TEST_F(ReviewTest, charge_grants_the_reward_once_after_more_than_ten_seconds_at_the_store) {
  launch();
  openCharge();
  ASSERT_TRUE(headless().tap(charge_view().review));
  advance(300);
  ASSERT_TRUE(tapValue("review"));
  EXPECT_EQ(headless().openedUrls(), std::vector<std::string>{base() + "sc.php"});
  EXPECT_FALSE(review().isShown());
  EXPECT_TRUE(chargeCounters().is_review);

  awayFor(5000);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(playerInfoData()["potionLimit"], 10);
  EXPECT_TRUE(chargeCounters().is_review) << "kept for a later return";

  awayFor(12000);
  EXPECT_EQ(messages(), std::vector<std::string>{"图标上限增加了。"});
  EXPECT_EQ(playerInfoData()["potionLimit"], 25);
  EXPECT_EQ(playerInfoData()["review"], 1);
  EXPECT_EQ(charge_model().potionLimit, 25);
  EXPECT_FALSE(charge_view().review->isVisible) << "the button's review side is done";
  ASSERT_TRUE(headless().answerAlert(1));

  awayFor(12000);
  EXPECT_TRUE(messages().empty()) << "granted once";
}

TEST_F(ReviewTest, home_grants_the_reward_after_more_than_ten_seconds_at_the_store) {
  launch(4);
  advance(500);
  ASSERT_TRUE(review().isShown()) << "the stage-4 prompt";
  advance(300);
  ASSERT_TRUE(tapValue("review"));
  EXPECT_EQ(headless().openedUrls(), std::vector<std::string>{base() + "sc.php"});
  EXPECT_FALSE(review().isShown());
  awayFor(8000);
  EXPECT_TRUE(messages().empty());
  awayFor(11000);
  EXPECT_EQ(messages(), std::vector<std::string>{"图标上限增加了。"});
  EXPECT_EQ(playerInfoData()["potionLimit"], 25);
  EXPECT_EQ(storedReview(), 1);
}

// "More than 10 seconds": a return after exactly 10 pays nothing, one after 11 pays; a player
// whose limit is higher already keeps it, in the saved record too.
TEST_F(ReviewTest, home_pays_after_11_seconds_not_10_and_never_lowers_the_limit) {
  launch(4);
  playerInfo().set("potionLimit", 30);
  advance(800);
  ASSERT_TRUE(review().isShown());
  ASSERT_TRUE(tapValue("review"));
  awayFor(10000);
  EXPECT_TRUE(messages().empty());
  EXPECT_NE(storedReview(), 1);
  awayFor(11000);
  EXPECT_EQ(messages(), std::vector<std::string>{"图标上限增加了。"});
  EXPECT_EQ(storedReview(), 1);
  std::ifstream in(dir.path() / "documents" / PlayerInfo::document);
  std::optional<Json> stored = json::decode(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(stored);
  EXPECT_EQ(field(*stored, "potionLimit"), 30);
}

// The prompt waits for a home screen without an evolution: the evolution entry at stage 4 runs its
// animation and level-up panel undisturbed, and the next entry asks.
TEST_F(ReviewTest, home_asks_at_stage_4_only_on_an_entry_without_an_evolution) {
  launch(3);
  EXPECT_FALSE(review().isShown()) << "stage 3 asks nothing";
  goTo(ChargeScene::name);
  playerInfoData()["storyPhase"] = 4;
  playerInfoData()["level"] = 4;
  sceneflow().gotoScene("Controller.play", SceneFlowOptions{Json{{"evolution", true}}, 0});
  for (int ms = 0; ms < 6000; ms += 250) {
    advance(250);
    ASSERT_FALSE(review().isShown()) << ms << " ms into the evolution entry";
  }
  goTo(ChargeScene::name);
  sceneflow().gotoScene("Controller.play");
  advance(400);
  EXPECT_FALSE(review().isShown());
  advance(200);
  EXPECT_TRUE(review().isShown()) << "500 ms after an ordinary entry";
  ASSERT_TRUE(tapValue("close"));
  EXPECT_EQ(playerInfoData()["review"], -4);
  goTo(ChargeScene::name);
  goTo("Controller.play");
  advance(1000);
  EXPECT_FALSE(review().isShown()) << "closed at this stage";
}

// The limit button's review side lies over its share side: the review raise first, then the share
// raise in the same place; a raise never lowers the limit another reward gave.
TEST_F(ReviewTest, the_limit_button_raises_by_its_review_side_then_its_share_side) {
  launch();
  chargeLinks().sharePost = [](const Json&, std::function<void()> done) { done(); };
  openCharge();
  ASSERT_TRUE(charge_view().review->isVisible);
  engine::Point place = centre(charge_view().review);
  headless().tap(place.x, place.y);
  advance(300);
  ASSERT_TRUE(tapValue("review"));
  awayFor(12000);
  EXPECT_EQ(messages(), std::vector<std::string>{"图标上限增加了。"});
  EXPECT_EQ(playerInfoData()["potionLimit"], 25);
  EXPECT_EQ(charge_model().potionLimit, 25);
  EXPECT_FALSE(charge_view().review->isVisible);
  ASSERT_TRUE(headless().answerAlert(1));

  headless().tap(place.x, place.y);
  ASSERT_EQ(messages(), std::vector<std::string>{"分享至SNS图标上限要增加吗？"});
  ASSERT_TRUE(headless().answerAlert(1));
  advance(500);
  EXPECT_EQ(messages(), std::vector<std::string>{"图标上限增加了。"});
  EXPECT_EQ(playerInfoData()["potionLimit"], 25) << "the share raise (20) does not lower the review's 25";
  EXPECT_EQ(playerInfoData()["twitter"], 1);
  EXPECT_FALSE(charge_view().share->isVisible) << "both sides done: the place is empty";
}

// With walls hidden the view shows only the share side, which raises at once; a review tap (the
// album and older layouts still announce one) raises to 15 without any prompt, which does not lower
// the share's 20.
TEST_F(ReviewTest, walls_hidden_the_limit_raises_at_once_to_20_by_share_and_15_by_review) {
  launch();
  openCharge();
  mainConfig().isDeveloped = true;
  charge_view().changeStatus();
  EXPECT_FALSE(charge_view().review->isVisible);
  ASSERT_TRUE(headless().tap(charge_view().share));
  EXPECT_EQ(playerInfoData()["potionLimit"], 20);
  ASSERT_TRUE(headless().answerAlert(1));
  ChargeScene::current()->rewards().tapped("review");
  EXPECT_FALSE(review().isShown());
  EXPECT_EQ(playerInfoData()["potionLimit"], 20);
  EXPECT_EQ(playerInfoData()["review"], 1);
  EXPECT_EQ(messages(), std::vector<std::string>{"图标上限增加了。"});
}

}  // namespace
}  // namespace velmora::game
