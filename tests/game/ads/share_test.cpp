// Sharing: server texts and placeholders, the tweet link suffix, LINE targets per platform, the
// choice dialog, the desktop share sheet, the finished-LINE detection and the daily flag.
#include "game/plugin/share.h"

#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/plugin/analytics.h"
#include "game/plugin/share/share_sheet.h"
#include "support/game_fixture.h"

#include <velmora/engine/platform.h>

#include <gtest/gtest.h>

#include <set>

namespace velmora::game {
namespace {

// Each test builds its options with options(), shares, answers the dialogs by hand and then reads
// what came back in heard. Only shares started from those options report there, because the
// listener is set in options() and captures the fixture.
class ShareTest : public testing::GameTest {
 protected:
  void setPlatformName(const std::string& name, const std::string& version) {
    // The profile is an edited copy, so the other device fields keep their values. Nothing changes
    // for the game until setDevice puts it back.
    engine::DeviceProfile profile = platform().device();
    profile.platformName = name;
    profile.platformVersion = version;
    platform().setDevice(profile);
  }
  ShareOptions options(const std::string& type = "charge") {
    ShareOptions o;
    o.type = type;
    // Starting from the default text lets a test see whether a server comment replaced it.
    o.message = mainConfig().default_message;
    o.url = "http://127.0.0.1:8080/side/velmora/sc.php";
    o.listener = [this](const Event& event) { heard.push_back(event); };
    return o;
  }
  std::string lastAlertMessage() {
    auto shown = platform().alerts().pending();
    return shown.empty() ? std::string() : shown.back().message;
  }
  // An empty result means either no pending alert or an alert without a picture.
  std::string lastAlertPicture() {
    auto shown = platform().alerts().pending();
    return shown.empty() ? std::string() : shown.back().picture;
  }
  // Plays a trip out of the app: suspend, then the clock jump, then resume, so the listener of the
  // resume sees the whole absence. No frames are advanced here; a test that needs timers to run
  // calls advance() itself.
  void away(std::int64_t seconds) {
    platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationSuspend});
    headless().setWallClock(platform().clock().time() + seconds);
    platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationResume});
  }
  std::vector<Event> heard;
};

TEST_F(ShareTest, a_random_server_comment_wins_over_stage_and_a_listed_one_follows_stage) {
  mainConfig().share_data = Json{{"charge", {{"comment", {"甲", "乙", "丙"}}, {"random", 1}}},
                                 {"recover", {{"comment", {"一", "二"}}, {"url", "http://s/u"}}}};
  std::set<std::string> seen;
  // With three equally likely comments, the chance that 60 draws miss one is about 3 * (2/3)^60,
  // below one in a billion. If the stage decided, stage 2 would give the second comment each time
  // and the set would hold one entry.
  for (int i = 0; i < 60; ++i) {
    ShareOptions o = options();
    o.stage = 2;
    seen.insert(Share::prepared(o).message);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"甲", "乙", "丙"}));
  ShareOptions o = options("recover");
  // Stages count from 1, so stage 2 takes the second of the two comments. The entry's url also
  // replaces the one from options().
  o.stage = 2;
  ShareOptions ready = Share::prepared(o);
  EXPECT_EQ(ready.message, "二");
  EXPECT_EQ(ready.url, "http://s/u");
  o.stage = 5;
  EXPECT_EQ(Share::prepared(o).message, mainConfig().default_message) << "a stage past the list keeps the text";
}

TEST_F(ShareTest, placeholders_take_the_values_and_missing_ones_become_empty) {
  ShareOptions o = options("geted");
  // The text names @name twice and both must be filled. The rarity is left unset, so its
  // placeholder vanishes instead of staying in the text.
  o.message = "我得到了@rarity的@name！@name";
  o.name = "小铃";
  EXPECT_EQ(Share::prepared(o).message, "我得到了的小铃！小铃");
}

TEST_F(ShareTest, every_tweet_draws_a_fresh_suffix_on_its_own_copy_and_line_carries_none) {
  ShareOptions o = options();
  std::set<std::string> urls;
  for (int i = 0; i < 3; ++i) {
    share().twitter(o);
    // Button 1 publishes. Each sheet is answered before the next tweet, so front() is the sheet
    // just opened.
    platform().alerts().answer(platform().alerts().pending().front().handle, 1);
  }
  ASSERT_EQ(shareSheet().published().size(), 3u);
  for (const auto& post : shareSheet().published()) {
    ASSERT_EQ(post.url.size(), 1u);
    const std::string& url = post.url[0];
    // The six extra characters are "?s=" and a three-character suffix. Had the second tweet built
    // on the first one's url, it would be twelve longer.
    ASSERT_EQ(url.size(), o.url.size() + 6) << url;
    EXPECT_EQ(url.substr(0, o.url.size() + 3), o.url + "?s=");
    urls.insert(url);
  }
  EXPECT_EQ(urls.size(), 3u) << "every tweet has its own suffix and none piles up";
  share().line(o);
  // The LINE text is percent-encoded, so a leftover "?s=" would show up as %3Fs%3D.
  EXPECT_EQ(headless().openedUrls().back().find("%3Fs%3D"), std::string::npos);
}

TEST_F(ShareTest, in_a_browser_the_posted_tweet_opens_twitters_intent_page_and_a_cancelled_one_opens_nothing) {
  engine::DeviceProfile profile = platform().device();
  profile.inBrowser = true;
  platform().setDevice(profile);
  ShareOptions o = options();
  o.type = "nothing-from-the-server";  // the message stays ours
  o.message = "她又吃醋了 #Velmora";
  share().twitter(o);
  const std::size_t opened = headless().openedUrls().size();
  platform().alerts().answer(platform().alerts().pending().front().handle, 2);
  EXPECT_EQ(headless().openedUrls().size(), opened) << "取消 posts nothing";
  share().twitter(o);
  platform().alerts().answer(platform().alerts().pending().front().handle, 1);
  ASSERT_EQ(headless().openedUrls().size(), opened + 1);
  const std::string& intent = headless().openedUrls().back();
  const ShareSheetRequest& post = shareSheet().published().back();
  ASSERT_EQ(post.url.size(), 1u);
  EXPECT_EQ(intent, "https://twitter.com/intent/tweet?text=" + *url_encode(post.message) + "&url=" + *url_encode(post.url[0]));
  EXPECT_EQ(intent.find(' '), std::string::npos);
  EXPECT_EQ(intent.find('#'), std::string::npos) << "a hash sign would end the URL's query";
}

// The 10.3 row matters: compared as text, "10.3" sorts before "9.0" and would fall to the scheme.
// In the targets the message's trailing blank becomes "+", the dot becomes %2E, and the scheme
// form puts a full-width space, %E3%80%80, between text and url.
TEST_F(ShareTest, line_goes_through_line_php_from_ios_9_and_through_the_scheme_before_and_on_android) {
  struct Case {
    const char* platform;
    const char* version;
    std::string target;
  } cases[] = {
      {"iPhone OS", "10.3", mainConfig().urlBase + "line.php?line_message=abc+http%3A%2F%2Fs%2Fsc%2Ephp"},
      {"iPhone OS", "9.0", mainConfig().urlBase + "line.php?line_message=abc+http%3A%2F%2Fs%2Fsc%2Ephp"},
      {"iPhone OS", "8.4", "line://msg/text/abc+%E3%80%80http%3A%2F%2Fs%2Fsc%2Ephp"},
      {"Android", "4.4", "line://msg/text/abc+%E3%80%80http%3A%2F%2Fs%2Fsc%2Ephp"},
  };
  for (const Case& c : cases) {
    setPlatformName(c.platform, c.version);
    ShareOptions o = options();
    o.message = "abc ";
    o.url = "http://s/sc.php";
    share().line(o);
    EXPECT_EQ(headless().openedUrls().back(), c.target) << c.platform << " " << c.version;
  }
  // Only the newest event is checked, the one from the Android row. Its page is the type of the
  // options.
  EXPECT_EQ(analytics().events().back().name, "share");
  EXPECT_EQ(analytics().events().back().params, (Json{{"type", "line"}, {"page", "charge"}}));
}

TEST_F(ShareTest, coming_back_from_line_after_11_seconds_reports_once_and_after_5_nothing) {
  share().line(options());
  // Five seconds is too short to count as a post, so nothing is reported and line_share_tap stays
  // set for the next return.
  away(5);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(share().line_share_tap()) << "a quick return leaves the post open";
  away(11);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].name, "popup");
  EXPECT_EQ(heard[0]["action"], "sent");
  // The value is the text "nil", not a null.
  EXPECT_EQ(heard[0]["limitReached"], "nil");
  // An even longer absence adds nothing, because the 11-second return already used up the report.
  away(30);
  EXPECT_EQ(heard.size(), 1u);
  // The end of the watch hangs on a timer, so it comes only once frames have run for
  // stopWatchingMs, here with 10 ms to spare.
  headless().advance(Share::stopWatchingMs + 10);
  EXPECT_FALSE(share().watching()) << "watching ends 2 s after the resume";
}

TEST_F(ShareTest, the_line_post_is_judged_at_ten_seconds_away) {
  share().line(options());
  away(10);
  EXPECT_TRUE(heard.empty()) << "ten seconds are not enough for a post";
  EXPECT_TRUE(share().line_share_tap());
  away(11);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["action"], "sent");
}

TEST_F(ShareTest, leaving_again_right_after_a_quick_return_is_still_watched) {
  share().line(options());
  away(5);
  // Halfway through the wait, the stop set by the first return is still pending when the app is
  // left again.
  headless().advance(Share::stopWatchingMs / 2);
  // Away for good this time; the watch's stop falls due while the app is away.
  platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationSuspend});
  // A full wait passes while suspended, so the earlier stop falls due now. It must not end the
  // watch, or the resume below would find nobody to report the post.
  headless().advance(Share::stopWatchingMs);
  headless().setWallClock(platform().clock().time() + 20);
  EXPECT_TRUE(share().watching());
  platform().dispatchSystemEvent(engine::SystemEvent{engine::SystemEventType::applicationResume});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["action"], "sent");
}

TEST_F(ShareTest, the_choice_dialog_reads_per_platform_and_a_share_without_service_uses_the_generic_sheet) {
  struct Case {
    const char* platform;
    std::string first;
    std::string service;
  } cases[] = {{"Android", "其他SNS", "share"}, {"iPhone OS", "Twitter", "twitter"}};
  for (const Case& c : cases) {
    setPlatformName(c.platform, "10");
    ShareOptions o = options();
    o.recover = true;
    share().post(o);
    auto shown = platform().alerts().pending();
    // One pending alert also shows that the previous round left no dialog or sheet open.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "☆回复狂热☆");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{c.first, "LINE", "返回"}));
    // Button 1 is the first choice, which is named per platform. Answering it closes the dialog
    // and opens the sheet in its place.
    platform().alerts().answer(shown[0].handle, 1);
    shown = platform().alerts().pending();
    ASSERT_EQ(shown.size(), 1u) << "the share sheet";
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"发布", "取消"}));
    EXPECT_NE(shown[0].message.find(mainConfig().default_message), std::string::npos);
    platform().alerts().answer(shown[0].handle, 2);
  }
  // One event per platform: cancelling the sheet reports to the listener too, while nothing
  // reaches published().
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0]["action"], "cancelled") << "a cancelled post still reports back";
  EXPECT_TRUE(shareSheet().published().empty());
  // These options name no service, so the direct call on Android has to settle on "share" by
  // itself.
  setPlatformName("Android", "4.4");
  share().twitter(options());
  platform().alerts().answer(platform().alerts().pending().front().handle, 1);
  EXPECT_EQ(shareSheet().published().back().service, "share");
}

TEST_F(ShareTest, a_server_image_entry_of_false_counts_as_absent) {
  for (const Json& flag : {Json(false), Json()}) {
    mainConfig().share_data = Json{{"photo", {{"image", flag}}}};
    ShareOptions o = options("photo");
    o.image = "share.jpg";
    o.imageDir = "documents";
    share().twitter(o);
    EXPECT_FALSE(lastAlertPicture().empty()) << flag.dump() << ": the picture stays";
    platform().alerts().answer(platform().alerts().pending().front().handle, 1);
  }
}

TEST_F(ShareTest, a_server_image_entry_drops_the_picture_and_murmuro_shows_nothing) {
  // Only the type "photo" has an entry with an image. The same options keep their picture further
  // down once the type is "growth", which has no entry.
  mainConfig().share_data = Json{{"photo", {{"image", 1}}}};
  ShareOptions o = options("photo");
  o.image = "share.jpg";
  o.imageDir = "documents";
  share().twitter(o);
  EXPECT_EQ(lastAlertPicture(), "");
  platform().alerts().answer(platform().alerts().pending().front().handle, 1);
  o.type = "growth";
  share().twitter(o);
  EXPECT_TRUE(lastAlertPicture().ends_with("/share.jpg")) << lastAlertPicture();
  EXPECT_EQ(lastAlertPicture(), platform().storage().pathFor("share.jpg", engine::BaseDir::documents)->string())
      << "the sheet shows the picture itself, from the documents folder";
  // The sheet must be gone first; otherwise the empty list below would say nothing about murmuro.
  platform().alerts().answer(platform().alerts().pending().front().handle, 1);
  o.service = "murmuro";
  setPlatformName("Android", "4.4");
  share().twitter(o);
  EXPECT_TRUE(platform().alerts().pending().empty());
}

TEST_F(ShareTest, check_sets_the_daily_flag_once_a_day_and_save_takes_it) {
  headless().setWallClock(1767225600);  // 2026-01-01 (UTC)
  EXPECT_EQ(share().check(), 0);
  EXPECT_EQ(playerInfoData()["is_share"], 1);
  EXPECT_EQ(share().check(), 0) << "the same day, share_date unchanged";
  share().save();
  EXPECT_EQ(playerInfoData()["is_share"], 0);
  // After save() the day is spent: the flag stays down and check() answers -1 until the date
  // changes.
  EXPECT_EQ(share().check(), -1);
  // A full 86400 seconds later is the next date in whatever time zone the day is counted.
  headless().setWallClock(1767225600 + 86400);
  EXPECT_EQ(share().check(), 0);
}

TEST_F(ShareTest, table_options_from_the_charge_screen_convert) {
  // The rarity arrives as the number 5 and is kept as the text "5". The image may be a table with
  // file name and folder, or, as in the last check, a plain path.
  ShareOptions o = ShareOptions::fromJson(Json{{"type", "geted"}, {"stage", 3}, {"rarity", 5}, {"name", "x"},
                                               {"image", {{"filename", "a.png"}, {"dir", "documents"}}}});
  EXPECT_EQ(o.type, "geted");
  EXPECT_EQ(o.stage, 3);
  EXPECT_EQ(o.rarity, "5");
  EXPECT_EQ(o.image, "a.png");
  EXPECT_EQ(o.imageDir, "documents");
  EXPECT_EQ(ShareOptions::fromJson(Json{{"image", "Images/b.jpg"}}).image, "Images/b.jpg");
}

}  // namespace
}  // namespace velmora::game
