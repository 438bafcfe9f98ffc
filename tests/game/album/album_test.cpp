// The album and its detail overlays on the headless runner against a real velmora-server, for a
// player who has cleared two stages: the tabs on entry and after a replay, the cells with their
// locks, labels and messages, the rates, the replay and the way back, test mode, the overlays with
// the ads taken down and put back, the review reward, the bars, and records missing their fields.
#include "album_fixture.h"
#include "support/ads_player.h"

#include "game/controller/album.h"
#include "game/controller/playerInfo.h"
#include "game/controller/review.h"
#include "game/model/avatar_model.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/sceneflow.h"
#include "game/plugin/ads.h"
#include "game/plugin/share/share_sheet.h"
#include "game/view/album_view.h"
#include "game/view/chara_view.h"
#include "game/view/museum_view.h"
#include "game/view/profile_view.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>

namespace velmora::game {
namespace {

using testing::AlbumTest;

// Compares whole strings, so "lock" does not match "lock-album"; an empty list gives false.
bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Rewrites the flag of each record, so what the played stages left behind does not add to the
// count. With 3, records 0 to 2 get 1 and the rest 0; with 0 even the first stage's record is
// closed, and a count past the end opens the whole list.
void setUnlocked(Json& list, int unlocked) {
  for (std::size_t i = 0; i < list.size(); ++i) list[i]["unlock"] = static_cast<int>(i) < unlocked ? 1 : 0;
}

// Closing record 0 by hand separates the two readings of the list: the first cell counts as open
// whatever its record says, while the rate counts the stored flags. Records 0 to 2 were open
// before, so two remain: 2 / 16 = 12.5.
TEST_F(AlbumTest, FooterOpensTheGrowthTabWhereStageOneIsAlwaysOpenAndLockedStagesExplainThemselves) {
  launch([](const std::filesystem::path& documents) {
    editList(documents, "avatar_data.txt", [](Json& list) { list[0]["unlock"] = 0; });
  });
  openAlbum();
  EXPECT_EQ(album_view().openTab, "growth");
  std::vector<std::string> values = cellValues();
  // The checks below index by position, so a list of another size has to end the test here.
  ASSERT_EQ(values.size(), 16u);
  EXPECT_EQ(values[0], "unlock-album") << "stage 1 shows unlocked even with unlock 0";
  EXPECT_EQ(values[1], "unlock-album");
  EXPECT_EQ(values[2], "unlock-album");
  EXPECT_EQ(values[3], "lock-album");
  std::vector<std::string> names = cellTexts("growth-name");
  EXPECT_EQ(names[1], toText(avatar_model().data[1]["name"]));
  EXPECT_EQ(names[3], "？？？");
  EXPECT_TRUE(host_->headless().findByImage("Images/album/avatar/lock/base.png"));
  EXPECT_TRUE(host_->headless().findByImage("Images/album/avatar/unlock/2.png"));
  EXPECT_EQ(rate(), "12.5") << "2 of 16 stages carry unlock 1 now";
  EXPECT_TRUE(has(adSlots(), "album_footer"));
  // The runner's tree marks the embossed labels: the rate and the stage names.
  std::function<int(const Json&)> embossed = [&](const Json& node) {
    // A node without the key counts as not embossed, and one without children ends the recursion,
    // because both lookups fall back to a default.
    int n = node.value("embossed", false) ? 1 : 0;
    for (const Json& child : node.value("children", Json::array())) n += embossed(child);
    return n;
  };
  // One for the rate and one for each stage cell; locked cells count too, as their ？？？ is embossed
  // like a name.
  EXPECT_EQ(embossed(run(Json{{"cmd", "tree"}})["tree"]), 1 + 16);

  // Record ids count from 1, so id 4 is the cell at index 3, the first locked one. A locked tap
  // must answer with its message alone and leave no overlay open.
  ASSERT_TRUE(tapCell("lock-album", 4));
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"还无法查看这个前女友。"}));
  EXPECT_EQ(overlay(), "");
}

TEST_F(AlbumTest, TheRateShowsTheOpenTabsShare) {
  // The stored flags decide the text: 3 / 16 is 18.75 and reads 18.8, and 0 reads 0.0 although the
  // first cell still shows as open.
  struct Case {
    int unlocked;
    const char* rate;
  } cases[] = {{3, "18.8"}, {0, "0.0"}, {16, "100.0"}};
  for (const Case& c : cases) {
    launch([&](const std::filesystem::path& documents) {
      editList(documents, "avatar_data.txt", [&](Json& list) { setUnlocked(list, c.unlocked); });
    });
    openAlbum();
    EXPECT_EQ(rate(), c.rate) << c.unlocked << " of 16 stages";
    // Leaving the tab and returning shows that the rate belongs to the open tab: the edited stage
    // list must not touch the stories' 3 / 19 = 15.789, and the growth figure must come back as it
    // was.
    tapTab("story");
    EXPECT_EQ(rate(), "15.8") << "3 of 19 stories: the prologue and two episodes";
    tapTab("growth");
    EXPECT_EQ(rate(), c.rate);
  }
}

TEST_F(AlbumTest, StoryCellsCarryTheirEpisodeLabelsAndLockedOnesTheirConditions) {
  launch([](const std::filesystem::path& documents) {
    // Story records start with the prologue at index 0, so here the index equals the episode
    // number.
    editList(documents, "story_data.txt", [](Json& list) {
      list[2].erase("title");       // unlocked, without a title
      list[5].erase("conditions");  // locked, without conditions
    });
  });
  openAlbum();
  tapTab("story");
  EXPECT_EQ(album_view().openTab, "story");
  std::vector<std::string> labels = cellTexts("story-label");
  ASSERT_EQ(labels.size(), 19u);
  EXPECT_EQ(labels[0], "第0话   雨夜的访客");
  EXPECT_EQ(labels[1], "第1话   茶杯里的小床");
  // Without a title an unlocked episode reads just like a locked one. The tap value still tells
  // them apart, which is why the count of "unlock" cells below stays at three.
  EXPECT_EQ(labels[2], "第2话   ？？？");
  EXPECT_EQ(labels[3], "第3话   ？？？") << "locked";
  EXPECT_EQ(labels[17], "番外篇1   ？？？");
  EXPECT_EQ(labels[18], "番外篇2   ？？？");
  std::vector<std::string> values = cellValues();
  EXPECT_EQ(std::count(values.begin(), values.end(), "unlock"), 3);

  // Episode 4 kept its conditions, so its message names the stage to clear; episode 5 lost them
  // and falls back to the general sentence.
  ASSERT_TRUE(tapCell("lock", 4));
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"通关第4阶段后可以查看这个故事。"}));
  // An answered alert leaves the pending list; without this the next check would find two messages
  // instead of one.
  host_->platform().alerts().answer(host_->platform().alerts().pending().front().handle, 1);
  ASSERT_TRUE(tapCell("lock", 5));
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"还无法查看这个故事。"}));
}

TEST_F(AlbumTest, AnUnlockedEpisodeReplaysAndTheStoryLeadsBackToTheStoryTab) {
  launch();
  openAlbum();
  tapTab("story");
  ASSERT_TRUE(tapCell("unlock", 1));
  ASSERT_EQ(scene(), "Controller.screen");
  // Each tap also lets 400 ms pass. The scene is checked before every tap, so none lands on the
  // album once it is back, and the limit of 200 ends the loop if the story never leads out.
  for (int i = 0; i < 200 && scene() == "Controller.screen"; ++i) tapAt(320, 300);
  ASSERT_EQ(scene(), "Controller.album");
  EXPECT_EQ(album_view().openTab, "story");
  EXPECT_EQ(rate(), "15.8");
  // storyPhase is 3 after two cleared stages; replaying episode 1 must neither raise it nor set it
  // back.
  EXPECT_EQ(playerInfo().integer("storyPhase"), 3) << "a replay moves no stage";
}

TEST_F(AlbumTest, TestModeOpensEveryStoryButKeepsTheGrowthAndIconLocks) {
  launch();
  // Raised after the launch but before the album opens, so the screen is entered in test mode from
  // the start.
  mainConfig().isTested = true;
  openAlbum();
  EXPECT_TRUE(has(cellValues(), "lock-album"));
  tapTab("doll");
  EXPECT_TRUE(has(cellValues(), "lock-doll"));
  tapTab("story");
  std::vector<std::string> values = cellValues();
  EXPECT_EQ(std::count(values.begin(), values.end(), "unlock"), 19);
  // For this player the same label otherwise ends in ？？？, so test mode has to open the title as
  // well as the tap.
  EXPECT_EQ(cellTexts("story-label")[18], "番外篇2   不管重来多少次");
  ASSERT_TRUE(tapCell("unlock", 18));
  EXPECT_EQ(scene(), "Controller.screen");
}

TEST_F(AlbumTest, IconCellsOpenTheIconCardWithTheAdsDownUntilItCloses) {
  launch();
  openAlbum();
  tapTab("doll");
  EXPECT_EQ(album_view().openTab, "doll");
  EXPECT_EQ(rate(), "12.5") << "6 of 48 icons";
  // Icons 1 to 6 are found, so 7 is the first locked cell and 6 the last open one: the two taps
  // stand on either side of that limit.
  ASSERT_TRUE(tapCell("lock-doll", 7));
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"还没有找到这个图标。"}));
  host_->platform().alerts().answer(host_->platform().alerts().pending().front().handle, 1);

  ASSERT_TRUE(tapCell("unlock-doll", 6));
  EXPECT_EQ(overlay(), "Controller.museum");
  EXPECT_FALSE(has(adSlots(), "album_footer")) << "taken down while the card is open";
  // The loop below reads this frame through its pointer, so a card without a picture has to stop
  // the test here.
  ASSERT_TRUE(museum_view().frame1);
  EXPECT_TRUE(host_->headless().findByImage("Images/doll/6/2.png"));
  EXPECT_EQ(std::static_pointer_cast<engine::Text>(host_->headless().findByName("museum_name"))->text(), "棒棒糖");
  // The two frames take turns at random, each showing for at least 500 ms.
  int secondShown = 0;
  // Twenty seconds give 200 samples, one per 100 ms, and in each exactly one frame may be visible.
  // Because the turns are random, the second frame's share is only held between 11 and 149
  // samples, which still catches a frame that never shows or never gives way.
  for (int ms = 0; ms < 20000; ms += 100) {
    if (museum_view().frame2->isVisible) ++secondShown;
    EXPECT_NE(museum_view().frame1->isVisible, museum_view().frame2->isVisible);
    advance(100);
  }
  EXPECT_GT(secondShown, 10);
  EXPECT_LT(secondShown, 150);

  tapValue("close");
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(has(adSlots(), "album_footer")) << "put back on close";
  // The overlay is gone for the scene flow before its picture is: closing only starts the fade,
  // and the view is looked for after this extra time.
  advance(400);
  EXPECT_FALSE(host_->headless().findByName("museum_view")) << "faded out and removed";
}

TEST_F(AlbumTest, AGrowthCellOpensHerCardWithNameAndProfile) {
  launch();
  openAlbum();
  // Id 2 is the record at index 1. The texts are compared with the model instead of fixed strings,
  // so they follow whatever list is loaded.
  ASSERT_TRUE(tapCell("unlock-album", 2));
  EXPECT_EQ(overlay(), "Controller.chara");
  EXPECT_FALSE(has(adSlots(), "album_footer"));
  EXPECT_EQ(chara_view().nameText->text(), toText(avatar_model().data[1]["name"]));
  EXPECT_EQ(chara_view().profileText->text(), toText(avatar_model().data[1]["detail"]));
  EXPECT_TRUE(host_->headless().findByImage("Images/avatar/2.png")) << "her growth picture";
  tapValue("close");
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(has(adSlots(), "album_footer"));
  advance(400);
  EXPECT_FALSE(host_->headless().findByName("chara_view"));
}

// The card's popup is centred on the screen: on a shorter or taller screen than 1136 her name must
// still sit on the popup's name plate (72 below its top), not at the 1136 screen's y 250.
TEST_F(AlbumTest, HerCardKeepsHerNameOnItsPlateOnShorterAndTallerScreens) {
  for (double height : {960.0, 1136.0, 1400.0}) {
    SCOPED_TRACE(height);
    // The height takes effect at the next launch, so it has to be set before it.
    height_ = height;
    launch();
    openAlbum();
    ASSERT_TRUE(tapCell("unlock-album", 1));
    ASSERT_EQ(overlay(), "Controller.chara");
    const CharaView& card = chara_view();
    ASSERT_TRUE(card.popup && card.nameText);
    // The popup's y is its centre, so taking off half its height gives the top edge. At 1136 a
    // name at y 250 means a top of 178; at 960 the centre lies 88 higher, and with the same popup
    // size the name belongs at 162.
    EXPECT_NEAR(card.nameText->y, card.popup->y - card.popup->height / 2 + 72, 0.5);
    EXPECT_NEAR(card.profileText->y, card.popup->y - card.popup->height / 2 + 190, 0.5);
  }
}

TEST_F(AlbumTest, TheProfileOverTheStoryTabLeavesTheStoryRateAndBackPutsTheAdsBack) {
  launch([](const std::filesystem::path& documents) {
    std::ifstream in(documents / "playerInfo.txt");
    // The record is parsed in full before the same file is opened for writing, since truncating it
    // first would lose the player. Fields not named here are written back with their old values.
    Json record = Json::parse(in);
    record["iab_rare"] = 3;
    record["iab_exp"] = 2;
    record["rarity"] = 4;
    std::ofstream(documents / "playerInfo.txt", std::ios::trunc) << record.dump();
  });
  openAlbum();
  tapTab("story");
  ASSERT_EQ(rate(), "15.8");
  tapAt(150, 90);  // the status bar
  ASSERT_EQ(overlay(), "Controller.profile");
  EXPECT_FALSE(has(adSlots(), "album_footer"));
  // A label that is not on screen gives "(none)", so the comparison fails with a readable text
  // instead of following a null pointer.
  auto text = [&](const char* name) {
    auto found = std::static_pointer_cast<engine::Text>(host_->headless().findByName(name));
    return found ? found->text() : std::string("(none)");
  };
  EXPECT_EQ(text("profile_rare"), "稀有香水");
  EXPECT_EQ(text("profile_exp"), "经验值2倍DVD");
  EXPECT_EQ(text("profile_rarity"), "4");
  // Icons, stories and stages as found and total. The result is the mean of the three shares:
  // 12.5, 15.79 and 18.75 percent give 15.7, close to the tab's 15.8 but not equal, so a rate
  // overwritten by it would be noticed.
  EXPECT_EQ(text("profile_completion"), ProfileView::completion(6, 48, 3, 19, 3, 16));
  EXPECT_EQ(rate(), "15.8") << "the profile's counts leave the open tab's rate alone";
  tapValue("back");
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(has(adSlots(), "album_footer"));
  EXPECT_EQ(rate(), "15.8");
}

TEST_F(AlbumTest, TheReviewButtonAsksThroughThePromptAndTheStorePageVisitEarnsFifteen) {
  launch();
  int shown = 0;
  int removed = 0;
  // Counters replace the real prompt, so none opens and the test itself sends the scene the events
  // a prompt would send.
  albumLinks().showReview = [&] { ++shown; };
  albumLinks().removeReview = [&] { ++removed; };
  openAlbum();
  // With this flag true the button goes straight to the store page and the prompt is never asked
  // for.
  mainConfig().isDeveloped = false;
  tapValue("review");
  EXPECT_EQ(shown, 1);
  AlbumScene* album = AlbumScene::current();
  ASSERT_TRUE(album);
  // The events follow a prompt's life: showing it takes the ads down, the tap inside it opens the
  // store page, and its removal puts the ads back.
  album->reviewEvent(Event("review-show"));
  EXPECT_FALSE(has(adSlots(), "album_footer"));
  album->reviewEvent(Event("review-tapEventListener", Json{{"value", "review"}}));
  album->reviewEvent(Event("review-remove"));
  EXPECT_TRUE(has(adSlots(), "album_footer"));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(host_->openedUrls().back(), server_->baseUrl() + "sc.php");

  // Back after five seconds: no reward yet; after eleven: the reward.
  run(Json{{"cmd", "suspend"}});
  run(Json{{"cmd", "clock"}, {"add", 5}});
  run(Json{{"cmd", "resume"}});
  EXPECT_TRUE(alertMessages().empty());
  run(Json{{"cmd", "suspend"}});
  run(Json{{"cmd", "clock"}, {"add", 11}});
  run(Json{{"cmd", "resume"}});
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"图标上限增加了。"}));
  EXPECT_EQ(playerInfo().integer("potionLimit"), 15);
  EXPECT_EQ(playerInfo().integer("review"), 1);
  EXPECT_EQ(removed, 2);

  // Reviewed: the button goes straight to the store page.
  host_->platform().alerts().answer(host_->platform().alerts().pending().front().handle, 1);
  // The store page is already in the list from the first visit, so only a longer list proves that
  // the button opened it again.
  std::size_t urls = host_->openedUrls().size();
  tapValue("review");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(host_->openedUrls().size(), urls + 1);
  // The callbacks refer to this test's local counters, so they are cleared before those go out of
  // scope.
  albumLinks() = {};
}

TEST_F(AlbumTest, ClosingThePromptRemembersTheStageAndWallsHiddenGoStraightToTheStore) {
  launch();
  openAlbum();
  mainConfig().isDeveloped = false;
  std::size_t urls = host_->openedUrls().size();
  tapValue("review");  // the prompt, not the store page
  // Unlike the test before, this one uses the real prompt, which needs time to come in before it
  // reports itself shown.
  advance(600);
  ASSERT_TRUE(review().isShown());
  EXPECT_EQ(host_->openedUrls().size(), urls);
  tapValue("close");
  advance(600);
  EXPECT_FALSE(review().isShown());
  // This player's storyPhase is 3, and closing the prompt leaves it negated. The sign keeps it
  // apart from the 1 that marks an earned reward.
  EXPECT_EQ(playerInfo().integer("review"), -3);
  // Changed with the album already open, so the button has to read the flag at the tap and not
  // when the screen is built.
  mainConfig().isDeveloped = true;  // walls hidden: straight to the store page
  tapValue("review");
  EXPECT_EQ(host_->openedUrls().size(), urls + 1);
  EXPECT_FALSE(review().isShown());
}

TEST_F(AlbumTest, TheBarsLeadBetweenHomeChargeAlbumAndProfile) {
  launch();
  tapAt(150, 90);  // the home screen's status bar
  EXPECT_EQ(overlay(), "Controller.profile");
  tapValue("back");
  advance(300);
  tapValue("charge");
  ASSERT_EQ(scene(), "Controller.charge");
  for (const engine::AlertInfo& alert : host_->platform().alerts().pending()) {
    host_->platform().alerts().answer(alert.handle, static_cast<int>(alert.buttons.size()));
  }
  advance(500);
  // The charge screen keeps its busy modal over the bars until the server has answered its item
  // count: the footer is out of reach until then.
  ASSERT_TRUE(waitFor([] { return !modalShown(); })) << "the charge screen's busy modal has gone";
  tapValue("story");
  ASSERT_EQ(scene(), "Controller.album");
  EXPECT_EQ(album_view().openTab, "growth");
  tapAt(150, 90);
  EXPECT_EQ(overlay(), "Controller.profile");
  tapValue("back");
  advance(300);
  tapValue("story");  // the album's own footer button does nothing
  EXPECT_EQ(scene(), "Controller.album");
  tapValue("home");
  EXPECT_EQ(scene(), "Controller.play");
  EXPECT_TRUE(sceneflow().missingScenes().empty());
}

TEST_F(AlbumTest, TheScrollCommandReachesTheLastCell) {
  launch();
  openAlbum();
  tapTab("story");
  // Sent as a plain tap because tapCell would scroll first, and the point is which cells can be
  // reached without scrolling.
  Json answer = run(Json{{"cmd", "tap"}, {"value", "lock"}});
  ASSERT_TRUE(truthy(answer["ok"])) << answer.dump();
  advance(400);
  ASSERT_EQ(alertMessages().size(), 1u);
  EXPECT_NE(alertMessages()[0], "在第3周目通关第16阶段后可以查看这个故事。") << "the last cell starts out of reach";
  host_->platform().alerts().answer(host_->platform().alerts().pending().front().handle, 1);

  // scrollY is 0 at the top and falls as the list moves up. The distance is far beyond the list's
  // length, so the answer is the lowest position, and a further -50 must not change it.
  answer = run(Json{{"cmd", "scroll"}, {"dy", -100000}});
  ASSERT_TRUE(truthy(answer["ok"])) << answer.dump();
  double bottom = answer["scrollY"].get<double>();
  EXPECT_LT(bottom, -1000);
  EXPECT_EQ(run(Json{{"cmd", "scroll"}, {"dy", -50}})["scrollY"], answer["scrollY"]) << "clamped at the end";
  tapValue("lock");
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{"在第3周目通关第16阶段后可以查看这个故事。"}));
  // The same clamp holds at the other end, at 0. The point in the next command, y 60, lies above
  // the tabs and outside the list, so the runner must answer with an error instead of scrolling
  // something else.
  EXPECT_EQ(run(Json{{"cmd", "scroll"}, {"dy", 100000}})["scrollY"], 0);
  EXPECT_EQ(run(Json{{"cmd", "scroll"}, {"dy", 10}, {"x", 320}, {"y", 60}})["error"], "no scroll view under the point");
}

TEST_F(AlbumTest, ADragOverTheCellsScrollsTheListAndOpensNothing) {
  launch();
  openAlbum();
  tapTab("doll");
  double before = album_view().scroll->scrollY();
  // The finger moves 400 up, so scrollY falls by 400. The drag both starts and ends over cells, so
  // a release taken for a tap would open a card or raise a lock message.
  host_->headless().drag(320, 800, 320, 400, 8);  // starts on a cell
  advance(100);
  EXPECT_NEAR(album_view().scroll->scrollY(), before - 400, 1);
  EXPECT_EQ(overlay(), "") << "a drag is no tap";
  EXPECT_TRUE(alertMessages().empty());
  // 600 down is more than the 400 scrolled before, so a list that began at the top would overshoot
  // by 200 without the clamp.
  host_->headless().drag(320, 400, 320, 1000, 8);
  EXPECT_EQ(album_view().scroll->scrollY(), 0) << "stops at the top";
}

TEST_F(AlbumTest, RecordsMissingTheirFieldsShowFallbacks) {
  launch([](const std::filesystem::path& documents) {
    // Stage 2 and icon 1 are both open for this player, so the ？？？ checked below comes from the
    // missing name and not from a lock.
    editList(documents, "avatar_data.txt", [](Json& list) { list[1].erase("name"); });
    editList(documents, "doll_data.txt", [](Json& list) { list[0].erase("name"); });
  });
  openAlbum();
  EXPECT_EQ(cellTexts("growth-name")[1], "？？？");
  tapTab("doll");
  EXPECT_EQ(cellTexts("doll-name")[0], "？？？");
  // An icon the collection does not know, and one without any field.
  sceneflow().showOverlay("Controller.museum", SceneFlowOptions{Json{{"id", 99}}, 0});
  advance(400);
  ASSERT_EQ(overlay(), "Controller.museum");
  EXPECT_EQ(museum_view().frame1->kind(), engine::ObjectKind::group) << "the image loader's placeholder";
  EXPECT_EQ(std::static_pointer_cast<engine::Text>(host_->headless().findByName("museum_name"))->text(), "Hello Cat");
  // The first card has to be gone before the second opens, as both use the same object names and a
  // lookup could find the old label.
  sceneflow().hideOverlay();
  advance(400);
  sceneflow().showOverlay("Controller.museum", SceneFlowOptions{Json::object(), 0});
  advance(400);
  EXPECT_EQ(std::static_pointer_cast<engine::Text>(host_->headless().findByName("museum_num"))->text(), "10");
  EXPECT_EQ(museum_view().stars->row->numChildren(), 3u);
}

}  // namespace
}  // namespace velmora::game

namespace velmora::game {
namespace {

TEST_F(AlbumTest, TheCardsGrowOrSlideInThenSayTheyAreReady) {
  launch();
  openAlbum();
  // A card's event source, the way to open it from the album, and the event it sends once its
  // entrance has ended, with the time that takes. The cases run in order on one launch, so each
  // must leave the album clear for the next.
  struct Case {
    EventObject& view;
    std::function<void()> open;
    const char* ready;
    int readyMs;
  } cases[] = {
      {chara_view(), [&] { run(Json{{"cmd", "tap"}, {"value", "unlock-album"}}); }, "chara_view-create-finish", 300},
      {museum_view(),
       [&] {
         tapTab("doll");
         testing::closeHouseAds(*host_);  // the interstitial the closed card's way out may bring
         run(Json{{"cmd", "tap"}, {"value", "unlock-doll"}});
       },
       "museum_view-create-finish", 300},
      {profile_view(), [&] { run(Json{{"cmd", "tap"}, {"x", 150}, {"y", 90}}); }, "profile_view-create-finish", 200},
  };
  for (const Case& c : cases) {
    // Listens from before the card opens and is new for each case, so the count starts at zero.
    testing::EventRecorder heard(c.view);
    // A bare runner command does not close house ads as the fixture's taps do. Those taps are no
    // use here, as their 400 ms would run past the moment being measured.
    testing::closeHouseAds(*host_);
    c.open();  // straight through the runner: the clock has not moved since the tap
    ASSERT_NE(overlay(), "") << c.ready;
    auto said = [&] {
      std::vector<std::string> names = heard.names();
      return std::count(names.begin(), names.end(), c.ready);
    };
    // Checks 20 ms either side of the expected moment: for 300 ms the event must be missing at 280
    // and have come exactly once by 320.
    advance(c.readyMs - 20);
    EXPECT_EQ(said(), 0) << c.ready;
    advance(40);
    EXPECT_EQ(said(), 1) << c.ready;
    tapValue(overlay() == "Controller.profile" ? "back" : "close");
    advance(400);
    EXPECT_EQ(overlay(), "");
  }
  EXPECT_FALSE(host_->headless().findByName("profile_view")) << "slid away and removed";
}

TEST_F(AlbumTest, AHouseAdClosingOverTheCharacterCardBringsTheAdsBackFor300msOnly) {
  launch();
  openAlbum();
  ASSERT_TRUE(tapCell("unlock-album", 1));
  ASSERT_EQ(overlay(), "Controller.chara");
  ASSERT_FALSE(has(adSlots(), "album_footer"));
  // The mediation puts the taken-down ads back whenever a house interstitial closes.
  ads().display("interstitial");
  // The event is sent by hand, so the time that follows is counted from the exact moment of
  // closing.
  ads().dispatchEvent(Event("tavikAds", Json{{"type", "tavikAds"}, {"phase", "closed"}, {"name", "interstitial"}}));
  EXPECT_TRUE(has(adSlots(), "album_footer"));
  // Looks at 250 and then 350 ms, on either side of the 300 ms the ads are allowed to stay.
  advance(250);
  EXPECT_TRUE(has(adSlots(), "album_footer"));
  advance(100);
  EXPECT_FALSE(has(adSlots(), "album_footer")) << "taken down again";
  // The home screen's own house ad is left alone.
  ads().display("interstitial");
  // Only the name differs from the event above. After 400 ms, past the point where the footer went
  // before, it must still be there.
  ads().dispatchEvent(Event("tavikAds", Json{{"type", "tavikAds"}, {"phase", "closed"}, {"name", "pellow"}}));
  advance(400);
  EXPECT_TRUE(has(adSlots(), "album_footer"));
}

TEST_F(AlbumTest, TheFootersAdsButtonOpensTheStoreOrWithWallsHiddenAnInterstitial) {
  launch();
  openAlbum();
  mainConfig().isDeveloped = false;
  tapValue("ads");
  EXPECT_EQ(host_->openedUrls().back(), server_->baseUrl() + "store.php");
  mainConfig().isDeveloped = true;
  // Taken after the store visit, so an unchanged count shows that the second tap opened no page
  // and only brought the interstitial.
  std::size_t urls = host_->openedUrls().size();
  tapValue("ads");
  EXPECT_EQ(host_->openedUrls().size(), urls);
  EXPECT_TRUE(has(adSlots(), "interstitial"));
  EXPECT_EQ(scene(), "Controller.album");
}

TEST_F(AlbumTest, EachCardSharesItsOwnPictureAndThePageWithoutAReward) {
  launch();
  openAlbum();
  // How a card is opened and the picture its post must carry, numbered after the stage or icon
  // that was tapped.
  struct Case {
    std::function<void()> open;
    const char* picture;
  } cases[] = {
      {[&] { ASSERT_TRUE(tapCell("unlock-album", 2)); }, "Images/share/banner/2.jpg"},
      {[&] {
         tapTab("doll");
         ASSERT_TRUE(tapCell("unlock-doll", 6));
       },
       "Images/doll/6/1.png"},
      {[&] { tapAt(150, 90); }, "Images/share/banner/3.jpg"},
  };
  // Read once before the first share, so the comparison at the end covers all three posts
  // together.
  std::int64_t items = playerInfo().integer("potion");
  for (const Case& c : cases) {
    c.open();
    // An ASSERT inside an opening lambda only leaves that lambda, so this check is what ends the
    // test when no card opened.
    ASSERT_NE(overlay(), "");
    tapValue("twitter");
    std::vector<engine::AlertInfo> sheet = host_->platform().alerts().pending();
    ASSERT_EQ(sheet.size(), 1u) << c.picture;
    auto publish = std::find(sheet[0].buttons.begin(), sheet[0].buttons.end(), "发布");
    ASSERT_NE(publish, sheet[0].buttons.end());
    // The button is found by its label, and its position is turned into a number counted from 1:
    // index 0 is answered with 1.
    host_->platform().alerts().answer(sheet[0].handle, static_cast<int>(publish - sheet[0].buttons.begin()) + 1);
    advance(400);
    ASSERT_FALSE(shareSheet().published().empty());
    // Posts pile up over the cases, so the newest one is last.
    const ShareSheetRequest& post = shareSheet().published().back();
    ASSERT_EQ(post.image.size(), 1u);
    EXPECT_EQ(post.image[0].first, c.picture);
    ASSERT_FALSE(post.url.empty());
    // A search for the prefix at position 0 only, which tests how the address starts and leaves
    // room for parameters after it.
    EXPECT_EQ(post.url[0].rfind(server_->baseUrl() + "sc.php", 0), 0u) << post.url[0];
    tapValue(overlay() == "Controller.profile" ? "back" : "close");
    advance(400);
    EXPECT_EQ(overlay(), "");
  }
  EXPECT_EQ(playerInfo().integer("potion"), items) << "no share from a card earns anything";
  EXPECT_TRUE(alertMessages().empty());
}

// The back key closes each card as its own control does: the icon card with the ads back, the
// profile as its back area.
TEST_F(AlbumTest, TheBackKeyClosesTheCardsAsTheirOwnControls) {
  launch();
  openAlbum();
  tapTab("doll");
  ASSERT_TRUE(tapCell("unlock-doll", 6));
  ASSERT_EQ(overlay(), "Controller.museum");
  EXPECT_FALSE(has(adSlots(), "album_footer"));
  EXPECT_EQ(run(Json{{"cmd", "back"}})["taken"], true);
  EXPECT_EQ(overlay(), "");
  EXPECT_TRUE(has(adSlots(), "album_footer")) << "put back as by its close button";
  advance(400);
  tapAt(150, 90);  // the status bar
  ASSERT_EQ(overlay(), "Controller.profile");
  // A house ad that came over the profile would take the back key first (it is in front).
  testing::closeNewScreensHouseAds(*host_);
  EXPECT_EQ(run(Json{{"cmd", "back"}})["taken"], true);
  EXPECT_EQ(overlay(), "");
  EXPECT_EQ(scene(), "Controller.album");
}

}  // namespace
}  // namespace velmora::game
