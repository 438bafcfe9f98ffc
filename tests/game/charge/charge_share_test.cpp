// The charge screen's shares through the real share module (no recording links): the limit and
// recovery shares go through the Twitter/LINE choice, the new-icon share straight to its service,
// and each screen reward follows only what the share reports back — a tweet's sheet answered either
// way, a LINE post only after more than ten seconds away.
#include "charge_fixture.h"

#include "game/controller/charge_reward.h"
#include "game/controller/playerInfo.h"
#include "game/model/charge_model.h"
#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/plugin/analytics.h"
#include "game/plugin/share.h"
#include "game/plugin/share/share_sheet.h"

#include <velmora/engine/runtime.h>

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::ChargeTest;

class ChargeShareFixture : public ChargeTest {
 protected:
  void SetUp() override {
    ChargeTest::SetUp();
    // The scene puts the global share in place of whatever link is unset.
    ChargeLinks& links = chargeLinks();
    links.sharePost = nullptr;
    links.shareTwitter = nullptr;
    links.shareLine = nullptr;
  }
  void tap(const std::string& value) { scene().rewards().tapped(value); }
  std::string frontTitle() {
    auto shown = headless().alerts();
    return shown.empty() ? std::string("(none)") : shown.front().title;
  }
  void away(int ms) {
    platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationSuspend, ""});
    headless().advance(ms);
    platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationResume, ""});
  }
  std::vector<std::string> sharesClaimed() const {
    std::vector<std::string> out;
    for (const SentRequest& sent : fnetwork().sent()) {
      if (sent.url.find("incentive/share.php") != std::string::npos) out.push_back(sent.fields.value("type", ""));
    }
    return out;
  }
  std::string lastSharePage() const {
    for (auto it = analytics().events().rbegin(); it != analytics().events().rend(); ++it) {
      if (it->name == "share") return it->params.value("page", "");
    }
    return "";
  }
};

// How the player answers: the choice dialog's button (1 Twitter, 2 LINE, 3 返回), then the share
// sheet's (1 发布, 2 取消) for a tweet or the time away for LINE.
struct ChoiceCase {
  const char* name;
  const char* button;  // "share" (limit) or "charge" (recovery)
  int choice;
  int sheetAnswer;
  int awayMs;
  bool rewarded;
};

class ChargeShareChoice : public ChargeShareFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChargeShareChoice, the_reward_follows_what_the_share_reports) {
  const ChoiceCase& c = GetParam();
  const bool limit = std::string(c.button) == "share";
  playerInfoData()["potion"] = 2;
  playerInfoData()["recoveryTime"] = platform().clock().time();
  open();
  tap(c.button);
  ASSERT_EQ(alertMessages(), std::vector<std::string>{limit ? "分享至SNS图标上限要增加吗？" : "通过SNS分享便可回复。"});
  answer(1);
  EXPECT_TRUE(headless().alerts().empty()) << "the share waits half a second";
  headless().advance(500);
  ASSERT_EQ(frontTitle(), "SNS分享");
  EXPECT_EQ(headless().alerts().front().buttons, (std::vector<std::string>{"其他SNS", "LINE", "返回"}));
  ASSERT_EQ(share().requested().size(), 1u);
  const ShareOptions& asked = share().requested()[0].second;
  EXPECT_EQ(asked.type, limit ? "charge" : "recover");
  EXPECT_EQ(asked.stage, 1);
  EXPECT_EQ(asked.image, "Images/share/banner/1.jpg");
  std::size_t urlsBefore = headless().openedUrls().size();
  answer(c.choice);

  if (c.choice == 1) {
    ASSERT_EQ(frontTitle(), "分享到 Twitter");
    EXPECT_EQ(lastSharePage(), asked.type);
    answer(c.sheetAnswer);
    if (c.sheetAnswer == 1) {
      ASSERT_EQ(shareSheet().published().size(), 1u);
      const ShareSheetRequest& post = shareSheet().published()[0];
      EXPECT_EQ(post.message, mainConfig().default_message);
      ASSERT_EQ(post.url.size(), 1u);
      EXPECT_EQ(post.url[0].rfind(mainConfig().urlBase + "sc.php?s=", 0), 0u) << post.url[0];
    }
  } else if (c.choice == 2) {
    ASSERT_EQ(headless().openedUrls().size(), urlsBefore + 1);
    EXPECT_EQ(lastSharePage(), asked.type);
    away(c.awayMs);
  }

  if (limit) {
    EXPECT_EQ(playerInfoData()["potionLimit"], c.rewarded ? 20 : 10);
    EXPECT_EQ(playerInfoData().value("twitter", 0), c.rewarded ? 1 : 0);
    EXPECT_EQ(alertMessages(), c.rewarded ? std::vector<std::string>{"图标上限增加了。"} : std::vector<std::string>{});
  } else {
    EXPECT_EQ(playerInfoData().value("chargeShare", Json(0)), c.rewarded ? Json(platform().clock().time()) : Json(0));
    EXPECT_EQ(charge_model().potionNum, c.rewarded ? 10 : 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChargeShareChoice,
    ::testing::Values(ChoiceCase{"limit_tweet_posted", "share", 1, 1, 0, true},
                      ChoiceCase{"limit_tweet_cancelled_still_counts", "share", 1, 2, 0, true},
                      ChoiceCase{"limit_back_shares_nothing", "share", 3, 0, 0, false},
                      ChoiceCase{"recovery_line_eleven_seconds_away", "charge", 2, 0, 11000, true},
                      ChoiceCase{"recovery_line_back_after_five_seconds", "charge", 2, 0, 5000, false},
                      ChoiceCase{"recovery_tweet_posted", "charge", 1, 1, 0, true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(ChargeShareFixture, new_icon_share_posts_the_icon_and_claims_once_the_post_is_done) {
  open();
  scene().rewards().prepareGetedShare(Json{{"id", 12}, {"rarity", 3}, {"name", "N"}});

  tap("twitter");
  // No choice dialog, and no service of its own: on Android the generic share sheet.
  ASSERT_EQ(frontTitle(), "分享");
  // The words as the text, the link as a link and the icon's picture itself.
  EXPECT_EQ(headless().alerts().front().message, "稀有度☆3N开启！\u3000#ねるもか");
  EXPECT_EQ(headless().alerts().front().link.rfind(mainConfig().urlBase + "sc.php?s=", 0), 0u)
      << headless().alerts().front().link;
  EXPECT_TRUE(headless().alerts().front().picture.ends_with("/Images/doll/12/1.png")) << headless().alerts().front().picture;
  EXPECT_TRUE(sharesClaimed().empty()) << "nothing is claimed while the sheet is up";
  answer(1);
  settle();
  EXPECT_EQ(sharesClaimed(), std::vector<std::string>{"geted12"});
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"使用了回复饮料取得了。"});
  answer(1);

  tap("line");
  EXPECT_EQ(headless().openedUrls().back().rfind("line://msg/text/", 0), 0u) << headless().openedUrls().back();
  away(5000);
  settle();
  EXPECT_EQ(sharesClaimed().size(), 1u) << "back within ten seconds: not taken as posted";
  away(11000);
  settle();
  EXPECT_EQ(sharesClaimed(), (std::vector<std::string>{"geted12", "geted12"}));
}

}  // namespace
}  // namespace velmora::game
