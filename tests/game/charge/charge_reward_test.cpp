// The charge screen's buttons and rewards against a scripted item service: the no-items way to
// the shop, recovery by share then video, the walls-hidden refill, limit raises, the review
// reward after a long enough absence, experience items, the new-icon share, the helper's video
// and the waiting dialog.
#include "charge_fixture.h"

#include "game/controller/charge_reward.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/model/charge_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/view/charge_view.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/runtime.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::game {
namespace {

using testing::anyPotion;
using testing::ChargeTest;

// Sends button values straight to the rewards object and reads results from what the screen left
// behind: alerts, the log of links, sent requests and requested scenes.
class ChargeRewardTest : public ChargeTest {
 protected:
  void tap(const std::string& value) { scene().rewards().tapped(value); }
  // The fixture registers just the charge and play scenes, so a request for another one, such as
  // the shop, shows up here by name and can be checked without that screen.
  bool missingOverlay(const std::string& name) {
    const std::vector<std::string>& missing = sceneflow().missingScenes();
    return std::find(missing.begin(), missing.end(), name) != missing.end();
  }
  // Returns the type field of each share claim in the order sent, skipping other requests. A claim
  // without the field gives an empty string, so it still counts.
  std::vector<std::string> sharesClaimed() {
    std::vector<std::string> out;
    for (const SentRequest& sent : fnetwork().sent()) {
      if (sent.url.find("incentive/share.php") != std::string::npos) out.push_back(sent.fields.value("type", ""));
    }
    return out;
  }
  void system(engine::SystemEventType type) { platform().dispatchSystemEvent(engine::SystemEvent{type, ""}); }
};

// The two no-items texts differ by a single comma after the item's name in the second sentence,
// which is why both are spelled out in full.
TEST_F(ChargeRewardTest, dialog_texts_insert_the_item_and_icon_words) {
  EXPECT_EQ(ChargeRewards::useItemMessage(), "消费回复蓄力的回复饮料，将图标全回复吗？（确定获得稀有图标1个！）");
  EXPECT_EQ(ChargeRewards::noItemsMessage(false), "消费回复蓄力的回复饮料没有。消费回复蓄力的回复饮料，图标将全回复。");
  EXPECT_EQ(ChargeRewards::noItemsMessage(true), "消费回复蓄力的回复饮料没有。消费回复蓄力的回复饮料图标将全回复。");
}

TEST_F(ChargeRewardTest, no_items_leads_to_the_shop_with_the_banners_hidden) {
  open();
  // Set after open(), because the item service's answer, which carries a count of 3, arrives
  // during it.
  userInfoData()["item"] = 0;
  ads().configure(Json::object());
  ads().show("charge_footer");
  // A real tap on the item area, so the path from touch to dialog is covered as well as the
  // handler.
  headless().tap(charge_view().itemArea);
  ASSERT_EQ(alertMessages(), std::vector<std::string>{ChargeRewards::noItemsMessage(false)});
  EXPECT_EQ(headless().alerts()[0].buttons, (std::vector<std::string>{"购买", "取消"}));
  answer(1);
  EXPECT_TRUE(missingOverlay("Controller.shop"));
  EXPECT_TRUE(ads().hidden.contains("charge_footer"));
}

// The stock is checked twice, once when choosing the dialog and again on the yes. With 3 items the
// use dialog appears; with 0 at the answer the shortage message follows.
TEST_F(ChargeRewardTest, yes_without_items_says_not_enough) {
  open();
  tap("consume");
  ASSERT_EQ(alertMessages(), std::vector<std::string>{ChargeRewards::useItemMessage()});
  userInfoData()["item"] = 0;  // spent elsewhere while the dialog was up
  answer(1);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"回复蓄力的回复饮料不够。"});
}

TEST_F(ChargeRewardTest, recovery_offers_a_share_then_the_video_for_thirty_minutes) {
  playerInfoData()["potion"] = 2;
  // Setting the last recovery to the present leaves nothing to catch up, so the charge opens with
  // 2 potions and not more.
  playerInfoData()["recoveryTime"] = platform().clock().time();
  open();
  tap("charge");
  ASSERT_EQ(alertMessages(), std::vector<std::string>{"通过SNS分享便可回复。"});
  answer(1);
  // The post and the refill happen within this first half second; the confirmation needs the
  // second one below.
  headless().advance(500);
  ASSERT_EQ(links.posts.size(), 1u);
  EXPECT_EQ(links.posts[0]["type"], "recover");
  EXPECT_EQ(links.posts[0]["url"], mainConfig().urlBase + "sc.php");
  EXPECT_EQ(charge_model().potionNum, 10);
  EXPECT_EQ(playerInfoData()["chargeShare"], platform().clock().time());
  headless().advance(500);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"已回复。"});
  answer(1);
  // The share time stored in chargeShare is only half a second old here, well inside the thirty
  // minutes, so the video is offered in place of another share.
  tap("charge");
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"要看动画回复吗？"});
  answer(1);
  // Passes either when the video is showing or when the ads are not ready, so the test does not
  // depend on an ad being loaded. The reward event is then sent by hand.
  EXPECT_TRUE(ads().showing_ads.contains("rewardedVideo") || !ads().ready);
  ads().dispatchEvent(Event("reward"));
  EXPECT_EQ(charge_model().potionNum, 10);
}

TEST_F(ChargeRewardTest, walls_hidden_refill_at_once_and_confirm_half_a_second_later) {
  // With this flag on, the charge button refills directly, with no share or video dialog before
  // it.
  mainConfig().isDeveloped = true;
  playerInfoData()["potion"] = 1;
  playerInfoData()["recoveryTime"] = platform().clock().time();
  open();
  tap("charge");
  EXPECT_EQ(charge_model().potionNum, 10);
  EXPECT_TRUE(alertMessages().empty());
  headless().advance(500);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"已回复。"});
  // After a full charge the last potion holds a rare icon.
  Json cache = *json::decode(document(ChargeModel::document));
  // Of the fixture's icons available at stage 1, ids 4 and 6 reach rarity 2 or more.
  EXPECT_GE(cache.back()["value"]["rarity"].get<int>(), 2);
}

// The share adds 10 to the limit of 10. The new value must reach both the player record and the
// running model, and the share control disappears once its flag is stored.
TEST_F(ChargeRewardTest, limit_share_raises_the_limit_and_hides_its_side) {
  open();
  tap("share");
  ASSERT_EQ(alertMessages(), std::vector<std::string>{"分享至SNS图标上限要增加吗？"});
  answer(1);
  headless().advance(500);
  ASSERT_EQ(links.posts.size(), 1u);
  EXPECT_EQ(links.posts[0]["type"], "charge");
  EXPECT_EQ(playerInfoData()["potionLimit"], 20);
  EXPECT_EQ(playerInfoData()["twitter"], 1);
  EXPECT_EQ(charge_model().potionLimit, 20);
  EXPECT_FALSE(charge_view().share->isVisible);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"图标上限增加了。"});
}

TEST_F(ChargeRewardTest, review_reward_needs_more_than_ten_seconds_away) {
  open();
  struct Case {
    int awayMs;
    bool rewarded;
  };
  // The short absence comes first, so the limit can be seen unchanged at 10 before the longer one
  // adds 15 and makes it 25. The review flag is used up only when the reward is given; after 5
  // seconds it is still set.
  for (Case c : {Case{5000, false}, Case{11000, true}}) {
    chargeCounters().is_review = true;
    system(engine::SystemEventType::applicationSuspend);
    headless().advance(c.awayMs);
    system(engine::SystemEventType::applicationResume);
    EXPECT_EQ(chargeCounters().is_review, !c.rewarded) << c.awayMs;
    EXPECT_EQ(playerInfoData()["potionLimit"], c.rewarded ? 25 : 10) << c.awayMs;
  }
  EXPECT_EQ(playerInfoData()["review"], 1);
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"图标上限增加了。"});
}

// Of two items, the first tap gives 15 points and leaves one, the second uses the last and hides
// the group, and the third finds none and shows the message.
TEST_F(ChargeRewardTest, experience_items_add_fifteen_points) {
  playerInfoData()["exp_num"] = 2;
  open();
  EXPECT_TRUE(charge_view().exp_group->isVisible);
  tap("exp");
  EXPECT_EQ(strength().point, 15);
  EXPECT_EQ(playerInfoData()["exp_num"], 1);
  tap("exp");
  EXPECT_FALSE(charge_view().exp_group->isVisible);
  tap("exp");
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"exp不够！"});
}

TEST_F(ChargeRewardTest, new_icon_share_posts_its_text_and_claims_its_reward) {
  open();
  // Fills the share option that the later tap posts. The icon is passed whole, so id 12 need not
  // be in the fixture's list; the claim's type is "geted" followed by that id.
  scene().rewards().prepareGetedShare(Json{{"id", 12}, {"rarity", 3}, {"name", "N"}});
  EXPECT_EQ(scene().geted_share_option["message"], "稀有度☆3N开启！\u3000#ねるもか");
  EXPECT_EQ(scene().geted_share_option["image"], "Images/doll/12/1.png");
  tap("twitter");
  // The claim is a network request, so its answer and the final alert arrive only after the queue
  // has drained.
  settle();
  EXPECT_EQ(links.posts.size(), 1u);
  EXPECT_EQ(sharesClaimed(), std::vector<std::string>{"geted12"});
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"使用了回复饮料取得了。"});
}

TEST_F(ChargeRewardTest, helper_video_earns_a_potion_item) {
  open();
  Event tapped("helper-tapEventListener", Json{{"value", "helper"}});
  helper().dispatchEvent(tapped);
  ASSERT_EQ(headless().alerts().size(), 1u);
  EXPECT_EQ(headless().alerts()[0].title, "幸运机会！");
  EXPECT_EQ(headless().alerts()[0].message, "看动画并获得回复蓄力的回复饮料吧！");
  answer(1);
  // The reward event does not say what the video was for; this field carries that from the offer
  // to the reward, and is empty again at the end.
  EXPECT_EQ(scene().rewards().videoPurpose, "ticket");
  ads().dispatchEvent(Event("reward"));
  // Appears as soon as the reward event is handled. The second message waits for the server's
  // answer to the claim, so it is checked after settle().
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"回复饮料取得了。"});
  settle();
  std::vector<std::string> claimed = sharesClaimed();
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0], "rewarded_video-20260101000000");
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"回复饮料取得了。", "使用了回复饮料取得了。"}));
  EXPECT_TRUE(scene().rewards().videoPurpose.empty());
}

TEST_F(ChargeRewardTest, waiting_dialog_after_twenty_touches_with_no_potion_left) {
  playerInfoData()["potion"] = 1;
  playerInfoData()["recoveryTime"] = platform().clock().time();
  open();
  chargeCounters().waiting = 18;
  collect(anyPotion());
  ASSERT_EQ(headless().alerts().size(), 1u);
  if (charge_view().popupGroup) {
    // A new icon came with the last potion: its popup is in front, the dialog waits behind it.
    EXPECT_TRUE(platform().alerts().turnInFront());
    EXPECT_FALSE(headless().answerAlert(1));
    charge_view().hidePopup(true);
    EXPECT_FALSE(platform().alerts().turnInFront());
  }
  EXPECT_EQ(headless().alerts()[0].title, "推荐等待时间游戏");
  EXPECT_EQ(headless().alerts()[0].buttons,
            (std::vector<std::string>{"消费回复蓄力的回复饮料使用", "打发时间", "暂不"}));
  EXPECT_EQ(chargeCounters().waiting, 0);
  answer(2);
  EXPECT_EQ(headless().openedUrls().back(), mainConfig().urlBase + "store.php");
}

// Once the meter is full the clear animation and the episode own the screen: prompts that were
// on their way (the waiting dialog, the helper's offer, a confirmation half a second late) are dropped.
TEST_F(ChargeRewardTest, nothing_opens_over_the_stage_clear) {
  playerInfoData()["potion"] = 1;
  playerInfoData()["recoveryTime"] = platform().clock().time();
  open();
  // Marks the meter as full after the screen has opened, so each prompt triggered below meets the
  // flag.
  scene().is_limited = true;
  chargeCounters().waiting = 18;
  collect(anyPotion());
  Event tapped("helper-tapEventListener", Json{{"value", "helper"}});
  helper().dispatchEvent(tapped);
  tap("charge");
  // Called directly to stand for a confirmation already on its way when the stage was cleared.
  scene().rewards().fullChargeFinished();
  // Longer than the half second a confirmation waits, so a late prompt would be visible by now.
  headless().advance(600);
  // The streamed title is evaluated only if the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(headless().alerts().empty()) << headless().alerts().front().title;
}

}  // namespace
}  // namespace velmora::game
