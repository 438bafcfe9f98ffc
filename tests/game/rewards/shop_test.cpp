// The shop overlay against a real velmora-server: opened from the home header and the charge
// screen with the banners down, the contents asked for once the popup has grown in, the reward card
// of the server's offer (walls hidden: none), the fallbacks and the price sized to 180 wide, two
// taps that claim twice and are paid once, "back" with the banners back, and a contents request
// that fails for good without locking the player in.
#include "rewards_fixture.h"

#include "game/controller/avatar.h"
#include "game/controller/charge.h"
#include "game/controller/playerInfo.h"
#include "game/controller/review.h"
#include "game/controller/shop.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/view/charge_view.h"
#include "game/view/shop_view.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::game {
namespace {

class ShopTest : public testing::RewardsTest {
 protected:
  std::string overlay() { return sceneflow().overlayName(); }
  std::size_t shopsOnStage() {
    return headless().findAll([](const engine::DisplayObject& o) { return o.name == "shop_view" && o.isOnStage(); }).size();
  }
  /// The overlay has grown in and the server's contents have arrived.
  void contentsIn() {
    advance(300);
    settle(2);
  }
};

TEST_F(ShopTest, home_header_opens_the_shop_and_back_puts_the_banners_back) {
  launch(2);
  Json shown = ads().showing_ads;
  ASSERT_TRUE(shown.contains("footer")) << "the home screen's banners are up";
  ASSERT_EQ(avatar().status, "alive") << "she comments";

  ASSERT_TRUE(tapValue("shop"));
  EXPECT_EQ(overlay(), ShopScene::name);
  EXPECT_TRUE(ads().hidden.contains("footer"));
  EXPECT_TRUE(modalShown());
  EXPECT_EQ(avatar().status, "dead") << "her comments rest while the shop is open";
  EXPECT_TRUE(sentTo("store/list.php").empty()) << "asked for only once the popup has grown in";
  advance(300);
  std::vector<Json> asked = sentTo("store/list.php");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["uid"], toText(field(userInfoData(), "id")));
  EXPECT_EQ(asked[0]["token"], toText(field(userInfoData(), "token")));
  EXPECT_EQ(asked[0]["platform"], "Android");
  settle(2);
  EXPECT_FALSE(modalShown());
  EXPECT_TRUE(shop_view().rewardCard);

  ASSERT_TRUE(tapValue("back"));
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(ads().hidden.empty());
  EXPECT_EQ(ads().showing_ads, shown) << "the same banners with their places";
  EXPECT_EQ(avatar().status, "alive");
  EXPECT_EQ(shopsOnStage(), 1u) << "still fading";
  advance(350);
  EXPECT_EQ(shopsOnStage(), 0u);
}

// The popup is centred on the screen; the card must keep its place on it (its top 192 below the
// popup's, under the title and the line beneath it, as on the 1136 screen) on any screen height.
TEST_F(ShopTest, the_card_keeps_its_place_on_the_popup_on_shorter_and_taller_screens) {
  for (double height : {960.0, 1136.0, 1400.0}) {
    SCOPED_TRACE(height);
    launch(2, height);
    ASSERT_TRUE(tapValue("shop"));
    contentsIn();
    ASSERT_TRUE(shop_view().rewardCard && shop_view().popup);
    const engine::Bounds popup = shop_view().popup->contentBounds();
    const engine::Bounds card = shop_view().rewardCard->contentBounds();
    EXPECT_NEAR(card.yMin - popup.yMin, 192, 2);
    ASSERT_TRUE(tapValue("back"));
    advance(400);
  }
}

TEST_F(ShopTest, the_servers_offer_is_claimed_on_every_tap_and_paid_once_a_day) {
  launch(2);
  goTo(ChargeScene::name);
  advance(300);
  ASSERT_EQ(userInfoData()["item"], 3);
  ASSERT_TRUE(tapValue("shop"));  // the charge screen's shop area
  ASSERT_EQ(overlay(), ShopScene::name);
  EXPECT_TRUE(ads().hidden.contains("charge_footer"));
  contentsIn();

  ShopView& view = shop_view();
  ASSERT_TRUE(view.rewardCard);
  // The stock offer is a real one, not the card's fallback texts: the sister game's page, one
  // recovery potion a day.
  EXPECT_EQ(view.title->text(), "新游戏试玩");
  EXPECT_EQ(view.price->text(), "每天送1瓶回复饮料");
  EXPECT_NEAR(view.price->width, 180, 1);
  EXPECT_LE(view.title->width, 160) << "the title fits its box on one line";
  auto picture = std::dynamic_pointer_cast<engine::Image>(view.offerPicture);
  ASSERT_TRUE(picture) << "the offer's picture is shipped";
  EXPECT_EQ(picture->path, "Images/shop/reward_icon.png");
  engine::Bounds card = view.rewardCard->contentBounds();
  EXPECT_GT(card.yMin, 200) << "the card is in view inside the scroll area";

  testing::EventRecorder answers(shop_model());
  ASSERT_TRUE(tapValue("reward"));
  ASSERT_TRUE(tapValue("reward"));
  EXPECT_EQ(headless().openedUrls(),
            (std::vector<std::string>{base() + "store.php?product=2", base() + "store.php?product=2"}));
  std::vector<Json> claims = sentTo("incentive/reward.php");
  ASSERT_EQ(claims.size(), 2u);
  EXPECT_EQ(claims[1]["product_id"], "1");
  settle(2);
  ASSERT_EQ(answers.events().size(), 2u);
  std::vector<std::string> phases;
  for (const Event& answer : answers.events()) phases.push_back(toText(answer["phase"]));
  std::sort(phases.begin(), phases.end());
  EXPECT_EQ(phases, (std::vector<std::string>{"duplicate", "success"}));
  EXPECT_EQ(userInfoData()["item"], 4) << "one item for the day";
  EXPECT_TRUE(messages().empty()) << "the claim's answer is not shown";
  auto digit = std::dynamic_pointer_cast<engine::Image>(charge_view().itemCount->row->child(0));
  ASSERT_TRUE(digit);
  EXPECT_EQ(digit->path, mainConfig().ImgDir + "number/4.png") << "the charge screen's count follows";
}

TEST_F(ShopTest, walls_hidden_never_show_the_card) {
  launch(2);
  mainConfig().isDeveloped = true;
  ASSERT_TRUE(tapValue("shop"));
  contentsIn();
  EXPECT_EQ(sentTo("store/list.php").size(), 1u);
  EXPECT_FALSE(modalShown());
  EXPECT_FALSE(shop_view().rewardCard) << "the server offered one";
  ASSERT_TRUE(tapValue("back"));
  EXPECT_EQ(overlay(), "");
}

TEST_F(ShopTest, missing_texts_fall_back_and_every_price_comes_out_180_wide) {
  launch(2);
  struct Case {
    Json reward;
    const char* title;
    const char* price;
    bool shrunk;
  } cases[] = {
      {Json{{"product_id", 1}}, "vade", "1个猫罐头", false},
      {Json{{"name", "喵"}, {"price", "3个猫罐头和两瓶回复饮料，外加一张照片"}}, "喵", "3个猫罐头和两瓶回复饮料，外加一张照片", true},
      {Json{{"name", ""}, {"price", "1"}}, "vade", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    ShopView& view = shop_view();
    view.create();
    view.showReward(c.reward);
    ASSERT_TRUE(view.rewardCard);
    EXPECT_EQ(view.title->text(), c.title);
    EXPECT_EQ(view.price->text(), c.price);
    EXPECT_NEAR(view.price->width, 180, 1);
    EXPECT_EQ(view.price->fontSize() < 27, c.shrunk);
    EXPECT_FALSE(view.offerPicture) << "no picture named, none drawn";
    view.close();
  }
}

// The request layer gives up (the server cannot be reached) and says so; the busy modal goes and the
// back area lets the player leave the empty shop.
TEST_F(ShopTest, contents_that_never_come_leave_the_shop_empty_but_never_locked) {
  launch(2);
  mainConfig().urlBase = "http://127.0.0.1:9/side/velmora/";
  ASSERT_TRUE(tapValue("shop"));
  advance(300);
  for (int i = 0; i < 400 && messages().empty(); ++i) {
    ASSERT_TRUE(host->settleNetwork(10000));
    advance(50);
  }
  EXPECT_EQ(messages(), std::vector<std::string>{"请在信号好的环境下重新尝试。"});
  advance(250);
  EXPECT_FALSE(modalShown());
  EXPECT_FALSE(shop_view().rewardCard);
  ASSERT_TRUE(headless().answerAlert(1));
  ASSERT_TRUE(tapValue("back"));
  EXPECT_EQ(overlay(), "");
}

// The back key closes the shop as its back area does, and the review prompt as its close button.
TEST_F(ShopTest, the_back_key_leaves_the_shop_and_the_review_prompt_as_their_own_controls) {
  launch(2);
  Json shown = ads().showing_ads;
  ASSERT_TRUE(tapValue("shop"));
  advance(300);
  settle(2);
  ASSERT_EQ(overlay(), ShopScene::name);
  EXPECT_TRUE(host->platform().back());
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(ads().hidden.empty()) << "the banners came back";
  EXPECT_EQ(ads().showing_ads, shown);
  advance(400);

  mainConfig().isDeveloped = false;
  review().show();
  advance(600);
  ASSERT_TRUE(review().isShown());
  EXPECT_TRUE(host->platform().back());
  EXPECT_FALSE(review().isShown());
  EXPECT_EQ(playerInfoData()["review"], -2) << "closed at stage 2, as its close button would";
}

// The back key at each moment of the shop's opening: before the contents are asked for, while
// they are on their way, and after they came. Every time the busy modal goes with the shop and
// the home screen answers taps again.
TEST_F(ShopTest, the_back_key_at_any_moment_of_the_opening_leaves_home_tappable) {
  launch(2);
  struct Moment {
    const char* name;
    int ms;
    bool answered;
  };
  for (const Moment& moment : {Moment{"before the request", 100, false}, Moment{"while it is out", 320, false},
                               Moment{"after the answer", 300, true}}) {
    SCOPED_TRACE(moment.name);
    ASSERT_TRUE(tapValue("shop"));
    ASSERT_EQ(overlay(), ShopScene::name);
    advance(moment.ms);
    if (moment.answered) settle(2);
    EXPECT_TRUE(host->platform().back());
    EXPECT_EQ(overlay(), "");
    settle(2);  // a late answer changes nothing
    advance(400);
    EXPECT_FALSE(modalShown()) << "no busy modal left over home";
    EXPECT_TRUE(messages().empty());
  }
  ASSERT_TRUE(tapValue("shop")) << "home still answers";
  EXPECT_EQ(overlay(), ShopScene::name);
}

}  // namespace
}  // namespace velmora::game
