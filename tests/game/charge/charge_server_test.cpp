// The charge screen against a real velmora-server: the potion item is used with single-use deal
// tokens (success, "not enough" and "already purchased", the token kept on a refusal), and a whole
// play of stage 1: open the screen, collect icons until the stage clears, then use an item.
#include "charge_fixture.h"

#include "game/controller/charge_reward.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/driver/headless_host.h"
#include "game/model/charge_model.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/ads/ad_service.h"
#include "game/view/charge_view.h"
#include "support/ads_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::game {
namespace {

class ChargeServerTest : public testing::ServerSuite {
 protected:

  void SetUp() override {
    testing::writeChargeResources(
        [this](const std::string& name, int w, int h) { picture(name, w, h); }, dir_.path() / "resources",
        testing::fixtureIcons());
    host_ = testing::launchGame(server(), dir_.path());
    settle();  // registered; the home screen of a later build is asked for
    playerInfoData()["tutorial"] = 3;
    doll_model().init(1);
    testing::recordLinks(links_);
    sceneflow().gotoScene(ChargeScene::name);
    settle();
  }
  void TearDown() override { host_.reset(); }

  void picture(const std::string& name, int w, int h) { testing::writePicture(dir_.path() / "resources" / name, w, h); }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(host_->settleNetwork(10000));
      host_->advance(250);
    }
  }
  engine::Headless& headless() { return host_->headless(); }
  ChargeScene& scene() { return *ChargeScene::current(); }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const engine::AlertInfo& alert : headless().alerts()) out.push_back(alert.message);
    return out;
  }
  /// The item counter, "是" in the dialog, the server's answer.
  void useItem() {
    ASSERT_TRUE(headless().tap(charge_view().itemArea));
    ASSERT_EQ(messages(), std::vector<std::string>{ChargeRewards::useItemMessage()});
    ASSERT_TRUE(headless().answerAlert(1));
    settle();
  }
  std::vector<Json> consumes() {
    std::vector<Json> out;
    for (const SentRequest& sent : fnetwork().sent()) {
      if (sent.url == server().baseUrl() + "item/consume_unmanaged.php") out.push_back(sent.fields);
    }
    return out;
  }
  bool dealFile(const std::string& token) {
    return std::filesystem::exists(dir_.path() / "documents" / "deal" / (token + ".json"));
  }
  void dismissAll() {
    while (headless().answerAlert(1)) {
    }
  }

  testing::TempDir dir_;
  std::unique_ptr<HeadlessHost> host_;
  testing::LinkLog links_;
};

TEST_F(ChargeServerTest, item_use_refills_the_charge_and_takes_the_next_token) {
  ASSERT_TRUE(ChargeScene::current());
  std::optional<std::string> first = scene().rewards().dealToken;
  ASSERT_TRUE(first);
  EXPECT_EQ(userInfoData()["item"], 3);
  charge_model().potionNum = 2;
  useItem();
  EXPECT_EQ(messages(), (std::vector<std::string>{"使用了回复饮料回复蓄力。", "已回复。"}));
  EXPECT_EQ(userInfoData()["item"], 2);
  EXPECT_EQ(charge_model().potionNum, 10);
  EXPECT_FALSE(dealFile(*first));
  ASSERT_TRUE(scene().rewards().dealToken);
  EXPECT_NE(*scene().rewards().dealToken, *first);
  ASSERT_EQ(consumes().size(), 1u);
  EXPECT_EQ(consumes()[0]["deal_token"], *first);
  EXPECT_EQ(consumes()[0]["product_id"], "-1");
}

TEST_F(ChargeServerTest, refused_uses_keep_the_deal_token_and_its_file) {
  for (int i = 0; i < 3; ++i) {
    useItem();
    dismissAll();
  }
  EXPECT_EQ(userInfoData()["item"], 0);
  // The count on the device says 1 while the server has none left.
  userInfoData()["item"] = 1;
  std::string token = *scene().rewards().dealToken;
  useItem();
  dismissAll();
  EXPECT_EQ(*scene().rewards().dealToken, token);
  EXPECT_TRUE(dealFile(token));
  userInfoData()["item"] = 1;
  useItem();
  std::vector<std::string> shown = messages();
  EXPECT_EQ(shown.back(), "使用了回复饮料不够。");
  std::vector<Json> sent = consumes();
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[3]["deal_token"], sent[4]["deal_token"]);
  EXPECT_NE(sent[3]["transaction_id"], sent[4]["transaction_id"]);
}

TEST_F(ChargeServerTest, a_used_token_is_refused_as_already_purchased) {
  std::string used = *scene().rewards().dealToken;
  useItem();
  dismissAll();
  scene().rewards().dealToken = used;
  useItem();
  EXPECT_EQ(messages().back(), "使用了回复饮料消费失败。");
  EXPECT_EQ(*scene().rewards().dealToken, used);
}

TEST_F(ChargeServerTest, stage_one_played_through_then_an_item_used) {
  EXPECT_EQ(charge_view().potions.size(), 10u);
  int collected = 0;
  while (!scene().is_limited && collected < 20) {
    std::string key = testing::anyPotion();
    ASSERT_FALSE(key.empty());
    testing::collectPotion(headless(), key);
    charge_view().hidePopup(true);
    ++collected;
  }
  EXPECT_EQ(collected, 10);  // 30 points at 3 an icon
  EXPECT_EQ(links_.shortStories.size(), 4u);  // at 12, 18, 21 and 27
  headless().advance(3100);
  EXPECT_EQ(playerInfoData()["storyPhase"], 2);
  EXPECT_EQ(playerInfoData()["level"], 2);
  EXPECT_EQ(strength().point, 0);
  // The clear heads for the story scene; back on the charge screen (it stays when that scene is
  // not in the build), an item is used.
  if (sceneflow().getCurrentSceneName() != ChargeScene::name) {
    sceneflow().gotoScene(ChargeScene::name);
    settle();
  }
  useItem();
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages()[0], "使用了回复饮料回复蓄力。");
  EXPECT_EQ(charge_model().potionNum, charge_model().potionLimit);
}

// The server's stock configuration shows walls and gives the rewarded video on the phones to the web
// video: the server's page in the browser with a fresh session, and the page's way back into the
// app (velmora://open?solt=…&hash=…) refills the potions once its digest checks out.
TEST_F(ChargeServerTest, recovery_by_video_plays_the_servers_web_video_and_refills_the_potions) {
  ASSERT_TRUE(ads().ready);
  ASSERT_FALSE(mainConfig().isDeveloped) << "walls shown";
  EXPECT_EQ(ads().serviceOf("rewardedVideo"), "nend");
  charge_model().potionNum = 2;
  playerInfoData()["recoveryTime"] = headless().platform().clock().time();
  playerInfoData()["chargeShare"] = headless().platform().clock().time();  // shared lately: the video's turn
  scene().rewards().tapped("charge");
  ASSERT_EQ(messages(), std::vector<std::string>{"要看动画回复吗？"});
  ASSERT_TRUE(headless().answerAlert(1));
  ASSERT_TRUE(host_->settleNetwork(10000));
  ASSERT_EQ(headless().openedUrls().size(), 1u);
  const std::string video = headless().openedUrls()[0];
  ASSERT_NE(video.find("ads/video.html?session="), std::string::npos) << video;

  // The browser plays the server's page, which sends the player back with its solt and hash.
  const std::string back = testing::watchWebVideo(video);
  ASSERT_FALSE(back.empty()) << video;
  headless().advance(2000);
  EXPECT_EQ(charge_model().potionNum, 2) << "nothing before the player comes back";
  headless().platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationOpen, back});
  headless().advance(1000);
  EXPECT_EQ(charge_model().potionNum, 10);
}

}  // namespace
}  // namespace velmora::game
