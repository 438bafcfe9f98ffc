/*
 * Checks the point meter, which adds and takes points between 0 and an optional limit, keeps the
 * balance in the player record and announces increments and resets. An increment first saves the
 * record, then reports either an update or, once the limit is reached, an overflow. strength() is
 * one shared meter, so the tests set the point and limit they need themselves.
 */
#include "game/controller/point.h"

#include "game/controller/playerInfo.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

using testing::EventRecorder;

class PointTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    playerInfo().init();
  }
};

TEST_F(PointTest, increments_below_the_limit_update_and_at_the_limit_clear) {
  struct Case {
    double start;
    double gain;
    double limit;
    double result;
    const char* event;
  } cases[] = {
      {26, 3, 30, 29, "strength-update-finish"},
      {28, 3, 30, 30, "strength-over-finish"},
      {30, 0, 30, 30, "strength-over-finish"},
      {0, 45, 30, 30, "strength-over-finish"},
  };
  for (const Case& c : cases) {
    PointMeter& meter = strength();
    meter.limit = c.limit;
    meter.point = c.start;
    EventRecorder events(meter);
    EventRecorder record(playerInfo());
    // 28 + 3 = 31 is cut to 30 and reported as over; a gain of 0 on a full meter is reported as
    // over too.
    EXPECT_EQ(meter.increment(c.gain), c.result);
    ASSERT_EQ(events.names(), std::vector<std::string>{c.event}) << c.start << "+" << c.gain;
    EXPECT_EQ(events.events()[0]["point"], c.result);
    EXPECT_EQ(record.names(), std::vector<std::string>{"playerInfo-reload"}) << "the record is saved first";
    EXPECT_EQ(playerInfoData()["strength"], c.result);
  }
}

TEST_F(PointTest, an_unlimited_meter_passes_its_limit) {
  PointMeter meter("point");
  meter.point = 99;
  meter.is_limited = false;
  EXPECT_EQ(meter.increment("5"), 104);
}

TEST_F(PointTest, auto_increment_multiplies_by_the_booster) {
  playerInfo().set("iab_exp", 3);
  strength().limit = 30;
  strength().init();
  // The meter starts at 0 and gains its count of 3 times the booster 3; a limit of 30 leaves room
  // for the 9.
  EXPECT_EQ(strength().autoIncrement(), 9);
}

TEST_F(PointTest, init_after_defaults_starts_at_zero_and_load_without_value_starts_full) {
  strength().init();
  EXPECT_EQ(strength().point, 0.0);
  // A stored 0 is a balance, but a missing field counts as a full meter.
  playerInfoData().erase("strength");
  PointMeter fresh("strength");
  fresh.limit = 45;
  fresh.load();
  EXPECT_EQ(fresh.point, 45.0);
  EXPECT_EQ(playerInfoData()["strength"], 45) << "and stores it at once";
}

TEST_F(PointTest, reset_keeps_the_count_and_announces_zero) {
  PointMeter& meter = strength();
  meter.point = 20;
  EventRecorder events(meter);
  meter.reset(std::nullopt, 45);
  EXPECT_EQ(meter.point, 0.0);
  EXPECT_EQ(meter.limit, 45);
  EXPECT_EQ(meter.count, 3);
  ASSERT_EQ(events.names(), std::vector<std::string>{"strength-update-finish"});
  EXPECT_EQ(events.events()[0]["point"], 0);
}

TEST_F(PointTest, decrement_floors_at_zero_and_reports_minus_one) {
  PointMeter& meter = strength();
  meter.point = 5;
  EXPECT_EQ(meter.decrement(3), 2);
  // 2 - 3 would fall below zero: -1 is a signal to the caller, not the balance, which becomes 0.
  EXPECT_EQ(meter.decrement(3), -1);
  EXPECT_EQ(meter.point, 0.0);
}

TEST_F(PointTest, a_missing_amount_is_fatal) {
  strength().point = 1;
  EXPECT_THROW(strength().increment(Json()), testing::FatalError);
  EXPECT_THROW(strength().decrement("x"), testing::FatalError);
}

}  // namespace
}  // namespace velmora::game
