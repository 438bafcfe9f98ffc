// The charge screen when the item service fails: the screen stays playable, the item use waits
// for the count (shown dimmed) and asks again at the next opening; a failed use keeps its deal
// file and loses no item.
#include "resilience_fixture.h"

#include "charge_fixture.h"
#include "game/controller/charge.h"
#include "game/controller/charge_reward.h"
#include "game/controller/playerInfo.h"
#include "game/model/doll_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/sceneflow.h"
#include "game/view/charge_view.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::Fault;

class ChargeRecoveryTest : public testing::ResilienceTest, public ::testing::WithParamInterface<Fault> {
 protected:
  void SetUp() override {
    writeChargeResources();
    launch();
    ASSERT_TRUE(runUntil([this] { return onScene("Controller.play"); }));
    playerInfoData()["tutorial"] = 3;
    doll_model().init(1);
    testing::recordLinks(links_);
  }
  void openCharge() {
    sceneflow().gotoScene(ChargeScene::name);
    host_->advance(100);
  }
  ChargeRewards& rewards() { return ChargeScene::current()->rewards(); }
  testing::LinkLog links_;
};

TEST_P(ChargeRecoveryTest, without_the_item_count_the_screen_plays_and_asks_again_next_time) {
  server_->arm("item/get_item.php", GetParam());
  openCharge();
  ASSERT_TRUE(waitForTheDialog(GetParam())) << GetParam().name;
  EXPECT_FALSE(modalShown()) << "never stuck under 读取中…";
  ASSERT_TRUE(answer(1));
  EXPECT_FALSE(rewards().itemCountKnown);
  EXPECT_LT(charge_view().itemCount->row->alpha, 1.0) << "the count is shown dimmed";
  // The screen plays: a potion is collected as ever, and the item use waits.
  const double before = playerInfo().number("strength", 0);
  testing::collectPotion(host_->headless(), testing::anyPotion());
  EXPECT_GT(playerInfo().number("strength", 0), before);
  ASSERT_TRUE(host_->headless().tap(charge_view().itemArea));
  EXPECT_TRUE(alertText().empty()) << "no item dialog without the count";

  server_->heal();
  sceneflow().gotoScene("Controller.play");
  ASSERT_TRUE(runUntil([this] { return onScene("Controller.play"); }));
  host_->advance(1000);
  // The home screen's offers of the day are declined before the charge screen opens again.
  for (const engine::AlertInfo& alert : host_->platform().alerts().pending()) {
    host_->platform().alerts().answer(alert.handle, static_cast<int>(alert.buttons.size()));
  }
  openCharge();
  ASSERT_TRUE(runUntil([this] { return rewards().itemCountKnown; }));
  host_->advance(300);  // the busy modal's fade
  EXPECT_FALSE(modalShown());
  EXPECT_EQ(charge_view().itemCount->row->alpha, 1.0);
  ASSERT_TRUE(host_->headless().tap(charge_view().itemArea));
  EXPECT_EQ(host_->platform().alerts().pending().at(0).message, ChargeRewards::useItemMessage());
}

TEST_P(ChargeRecoveryTest, a_failed_item_use_keeps_its_deal_file_and_the_item) {
  openCharge();
  ASSERT_TRUE(runUntil([this] { return rewards().itemCountKnown; }));
  host_->advance(300);  // the busy modal's fade
  ASSERT_TRUE(rewards().dealToken);
  const std::string token = *rewards().dealToken;
  server_->arm("item/consume_unmanaged.php", GetParam());
  ASSERT_TRUE(host_->headless().tap(charge_view().itemArea));
  ASSERT_TRUE(answer(1));  // 是
  ASSERT_TRUE(waitForTheDialog(GetParam())) << GetParam().name;
  EXPECT_FALSE(modalShown());
  ASSERT_TRUE(answer(1));
  EXPECT_TRUE(std::filesystem::exists(documents() / "deal" / (token + ".json")));
  EXPECT_EQ(userInfoData()["item"], 3);
  testing::collectPotion(host_->headless(), testing::anyPotion());
  EXPECT_TRUE(alertText().empty());
}

const Fault kPlayFaults[] = {
    {Fault::status, 500, "", "500"},
    {Fault::body, 200, "oops", "not JSON"},
    {Fault::body, 200, "[]", "an array"},
    {Fault::hang, 0, "", "no answer"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ChargeRecoveryTest, ::testing::ValuesIn(kPlayFaults), testing::faultTestName);

}  // namespace
}  // namespace velmora::game
