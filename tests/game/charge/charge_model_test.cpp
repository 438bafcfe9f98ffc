// The potion model: catch-up on opening, the one-second regeneration tick, the cache document and
// its "[]" guard, and the order inside init that the view's rebuild relies on.
#include "game/controller/playerInfo.h"
#include "game/model/charge_model.h"
#include "game/model/user_model.h"
#include "game/module/platform.h"
#include "support/game_fixture.h"

#include <velmora/engine/timer.h>

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

// Exercises the model alone, with no charge scene or item server. Tests write the player record
// and session first and then call init(), which reads them.
class ChargeModelTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    playerInfo().init();
    // Taken once, in seconds, so a test can place recoveryTime a known distance in the past.
    now = wallClock().time();
  }
  ChargeModel& model() { return charge_model(); }
  std::int64_t now = 0;
};

TEST_F(ChargeModelTest, new_record_opens_full_without_catch_up) {
  model().init();
  EXPECT_EQ(model().potionNum, 10);
  EXPECT_EQ(model().potionLimit, 10);
  EXPECT_EQ(playerInfoData()["potion"], 10);
}

// The gain is the elapsed time divided by the interval, rounded down, then added to the held
// potions and cut at 10. With 100 seconds and an interval of 8 that is 12, and 3 + 12 = 15 becomes
// 10; with 20 seconds and an interval of 5 it is 4, giving 7.
TEST_F(ChargeModelTest, catch_up_credits_whole_intervals_capped_at_the_limit) {
  struct Case {
    std::int64_t ago;
    int held;
    int interval;  // 0: no session value
    int expected;
  };
  const Case cases[] = {
      {100, 3, 0, 10},   // 12 intervals, capped
      {20, 3, 0, 5},     // 2 whole intervals of 8
      {7, 3, 0, 3},      // not a whole interval yet
      {20, 3, 5, 7},     // the session's interval
      {-500, 3, 0, 3},   // clock set back: nothing is taken away
      {100, 3, -1, 10},  // a broken session interval falls back to 8
  };
  for (const Case& c : cases) {
    playerInfoData()["potion"] = c.held;
    playerInfoData()["recoveryTime"] = now - c.ago;
    // Clears the interval left by the round before; otherwise a case marked 0 or one relying on
    // the fallback of 8 could run with another case's value.
    userInfoData() = Json::object();
    if (c.interval != 0) userInfoData()["recovery_time"] = c.interval;
    model().init();
    EXPECT_EQ(model().potionNum, c.expected) << "ago " << c.ago << " held " << c.held;
    EXPECT_EQ(playerInfoData()["potion"], c.expected);
  }
}

// At 5 seconds per potion the count goes from 8 to 9 at exactly 5000 ms and to 10 at 10000 ms. The
// potion that fills the charge does not stop the timer; the tick after it does, so running() is
// still true at that point.
TEST_F(ChargeModelTest, timer_adds_a_potion_every_interval_and_stops_when_full) {
  userInfoData()["recovery_time"] = 5;
  playerInfoData()["potion"] = 8;
  model().init();
  // Attached after init(), so init's own event is not in the list. The two names expected below
  // are the two potions; ticks that add nothing, and the stop itself, announce nothing.
  testing::EventRecorder events(model());
  model().startTimer();
  headless().advance(4999);
  EXPECT_EQ(model().potionNum, 8);
  headless().advance(1);
  EXPECT_EQ(model().potionNum, 9);
  headless().advance(5000);
  EXPECT_EQ(model().potionNum, 10);
  EXPECT_TRUE(model().running());
  headless().advance(1000);  // the next tick finds the charge full
  EXPECT_FALSE(model().running());
  EXPECT_FALSE(model().timer);
  EXPECT_EQ(events.names(), (std::vector<std::string>{"charge_model-startTimerListener-finish",
                                                      "charge_model-startTimerListener-finish"}));
  EXPECT_EQ(playerInfoData()["potion"], 10);
}

TEST_F(ChargeModelTest, regeneration_never_overshoots_the_limit) {
  // One potion a second: every tick is a regeneration tick, up to the limit and no further.
  userInfoData()["recovery_time"] = 1;
  playerInfoData()["potion"] = 8;
  model().init();
  model().startTimer();
  headless().advance(5000);
  EXPECT_EQ(model().potionNum, 10);
  EXPECT_EQ(playerInfoData()["potion"], 10);

  // A full charge while the timer runs leaves the timer nothing to add.
  userInfoData()["recovery_time"] = 8;
  playerInfoData()["potion"] = 5;
  model().init();
  model().startTimer();
  // Three seconds are less than the interval of 8, so the count is still 5 when fullCharge()
  // raises it to 10. The 20 seconds after that span two more intervals in which an overshoot would
  // show.
  headless().advance(3000);
  model().fullCharge();
  headless().advance(20000);
  EXPECT_EQ(model().potionNum, 10);
  EXPECT_EQ(playerInfoData()["potion"], 10);
  EXPECT_FALSE(model().running());
}

TEST_F(ChargeModelTest, start_twice_runs_one_timer_and_stop_before_the_first_tick_ends_it) {
  playerInfoData()["potion"] = 0;
  model().init();
  // Other timers may be active already, so the test compares with this count instead of expecting
  // a fixed number. A second timer would double the regeneration speed.
  std::size_t before = timers().active();
  model().startTimer();
  model().startTimer();
  EXPECT_EQ(timers().active(), before + 1);
  model().stopTimer();
  EXPECT_EQ(timers().active(), before);
  // Long enough for two potions at 8 seconds each, had the timer still been running.
  headless().advance(20000);
  EXPECT_EQ(model().potionNum, 0);
  model().startTimer();  // a restarted timer counts from 1 again
  headless().advance(8000);
  EXPECT_EQ(model().potionNum, 1);
}

// Seven potions are missing (10 - 3) and each takes 8 seconds, which gives 56.
TEST_F(ChargeModelTest, recover_time_counts_whole_intervals) {
  playerInfoData()["potion"] = 3;
  model().init();
  EXPECT_EQ(model().getRecoverTime(), 56);
}

// When init announces that it has finished, data still holds the two cached entries, and it is
// emptied only after the listeners return. A listener can therefore rebuild from data and save,
// here adding a third entry. Were data cleared before the event, the rebuild would find nothing to
// restore; were the document cleared after it, the saved third entry would be lost.
TEST_F(ChargeModelTest, init_rebuild_runs_before_data_is_emptied) {
  Json cached = Json::array({{{"key", "aaaaaaa"}, {"value", {{"id", 1}, {"key", "aaaaaaa"}}}},
                             {{"key", "bbbbbbb"}, {"value", {{"id", 2}, {"key", "bbbbbbb"}}}}});
  model().saveCache(cached);
  Json seen;
  Listener listener = makeListener([&](const Event& event) {
    if (!event.is("charge_model-init-finish")) return;
    seen = model().data;
    Json rebuilt = model().data;
    rebuilt.push_back({{"key", "ccccccc"}, {"value", {{"id", 3}, {"key", "ccccccc"}}}});
    model().saveCache(rebuilt);
  });
  model().addEventListener(listener);
  model().init();
  // The listener captures locals of this test by reference, so it must not stay attached to the
  // shared model once they are gone.
  model().removeEventListener(listener);
  EXPECT_EQ(seen, cached);
  EXPECT_TRUE(model().data.empty());
  EXPECT_EQ(json::decode(document(ChargeModel::document))->size(), 3u);
}

// An empty list is refused with false and leaves storage alone. As a result, after the last entry
// is removed, memory is empty while the document still lists that entry.
TEST_F(ChargeModelTest, cache_never_writes_an_empty_list) {
  EXPECT_FALSE(model().saveCache(Json::array()));
  EXPECT_FALSE(hasDocument(ChargeModel::document));
  Json entry = {{"key", "aaaaaaa"}, {"value", {{"id", 1}, {"key", "aaaaaaa"}}}};
  ASSERT_TRUE(model().addCache(entry));
  std::string one = document(ChargeModel::document);
  // Unknown key: nothing changes; removing the last entry keeps the document as it was.
  EXPECT_FALSE(model().removeCache({{"id", 1}, {"key", "zzzzzzz"}}));
  EXPECT_TRUE(model().removeCache(entry["value"]));
  EXPECT_TRUE(model().data.empty());
  EXPECT_EQ(document(ChargeModel::document), one);
}

TEST_F(ChargeModelTest, load_cache_ignores_missing_empty_and_broken_documents) {
  // One entry is put in place beforehand to show that a failed load leaves data as it was instead
  // of clearing it.
  model().data = Json::array({{{"key", "kept000"}}});
  for (const char* text : {"", "[]", "{not json"}) {
    // A text without characters is not written, so that round meets a missing document. It has to
    // come first, since the later rounds leave a file behind.
    if (*text != '\0') platform().storage().writeText(ChargeModel::document, text, engine::BaseDir::documents);
    EXPECT_FALSE(model().loadCache()) << text;
    EXPECT_EQ(model().data.size(), 1u);
  }
}

// Both the document and its ".prev" sibling must go, or a later load could bring potions back. The
// single event recorded shows that init ran once as part of the removal.
TEST_F(ChargeModelTest, remove_cache_all_deletes_the_document_and_runs_init_again) {
  model().addCache({{"key", "aaaaaaa"}, {"value", {{"id", 1}}}});
  model().addCache({{"key", "bbbbbbb"}, {"value", {{"id", 2}}}});
  testing::EventRecorder events(model());
  model().removeCacheAll();
  EXPECT_FALSE(hasDocument(ChargeModel::document));
  EXPECT_FALSE(hasDocument(ChargeModel::document + std::string(".prev"))) << "no old potions come back";
  EXPECT_FALSE(model().loadCache());
  EXPECT_EQ(events.names(), std::vector<std::string>{"charge_model-init-finish"});
}

TEST_F(ChargeModelTest, full_charge_and_confirm_icon_announce) {
  playerInfoData()["potion"] = 2;
  model().init();
  testing::EventRecorder events(model());
  model().fullCharge();
  // The id goes in as text and comes out of the event as the number 25.
  model().confirmIcon("25");
  // Fatal on purpose: the lines below index into the list and must not run if it is shorter.
  ASSERT_EQ(events.events().size(), 2u);
  EXPECT_EQ(events.events()[0]["potionNum"], 10);
  EXPECT_EQ(events.events()[1].name, "charge_model-confirmIcon-finish");
  EXPECT_EQ(events.events()[1]["id"], 25);
  EXPECT_EQ(playerInfoData()["potion"], 10);
}

}  // namespace
}  // namespace velmora::game
