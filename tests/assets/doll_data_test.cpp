// "Json/doll_data.json": the icon list the icon model draws from. The model addresses icons by id as
// list positions and builds a pool per stage and level, so the checks replay that rule for every
// stage at the levels a player has in the first laps.

#include "shipped_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora::assets_test {
namespace {

class DollData : public testing::Test {
 protected:
  void SetUp() override {
    icons_ = loadJson("doll_data.json");
    ASSERT_TRUE(icons_.is_array());
  }
  nlohmann::json icons_;
};

bool isWhole(const nlohmann::json& v) { return v.is_number_integer(); }

TEST_F(DollData, records_are_numbered_by_position_with_every_field_the_model_reads) {
  EXPECT_GE(icons_.size(), 40u);
  for (size_t i = 0; i < icons_.size(); ++i) {
    const nlohmann::json& icon = icons_[i];
    SCOPED_TRACE("icon at position " + std::to_string(i + 1));
    ASSERT_TRUE(icon.is_object());
    EXPECT_EQ(icon.value("id", nlohmann::json()), static_cast<int>(i + 1)) << "ids must equal positions";
    EXPECT_TRUE(icon.value("name", "").size() > 0 && icon.value("detail", "").size() > 0);
    ASSERT_TRUE(isWhole(icon.value("rarity", nlohmann::json())));
    EXPECT_GE(icon["rarity"].get<int>(), 1);
    EXPECT_LE(icon["rarity"].get<int>(), 5);
    ASSERT_TRUE(icon.value("rate", nlohmann::json()).is_number());
    EXPECT_GT(icon["rate"].get<double>(), 0.0);
    ASSERT_TRUE(isWhole(icon.value("stage", nlohmann::json())));
    EXPECT_GE(icon["stage"].get<int>(), 1);
    EXPECT_LE(icon["stage"].get<int>(), tables().maxStage);
    ASSERT_TRUE(isWhole(icon.value("level", nlohmann::json())));
    EXPECT_GE(icon["level"].get<int>(), 1);
    ASSERT_TRUE(icon.value("static", nlohmann::json()).is_array());
    EXPECT_FALSE(icon["static"].empty()) << "an icon without stages is never drawn";
    for (const nlohmann::json& s : icon["static"]) {
      ASSERT_TRUE(isWhole(s));
      EXPECT_TRUE(s.get<int>() == 0 || (s.get<int>() >= icon["stage"].get<int>() && s.get<int>() <= tables().maxStage))
          << "static entry " << s << " can never match: the icon enters from stage " << icon["stage"];
    }
    // The shipped list is the starting point of every player's progress.
    for (const char* progress : {"unlock", "is_view", "num"}) {
      EXPECT_EQ(icon.value(progress, nlohmann::json()), 0) << progress;
    }
  }
}

TEST_F(DollData, every_stage_draws_from_a_pool_with_a_rare_icon_in_every_lap) {
  // After a full charge the charge screen asks for rarity 2 or more, and a draw needs a total weight of
  // at least 1 (the draw is a whole number from 1 to the floor of the total).
  const int maxStage = tables().maxStage;
  for (int lap = 1; lap <= 4; ++lap) {
    for (int stage = 1; stage <= maxStage; ++stage) {
      const int level = levelAt(lap, stage, maxStage);
      SCOPED_TRACE("lap " + std::to_string(lap) + ", stage " + std::to_string(stage) + ", level " +
                   std::to_string(level));
      const auto pool = drawPool(icons_, stage, level);
      ASSERT_FALSE(pool.empty());
      EXPECT_TRUE(std::any_of(pool.begin(), pool.end(), [](auto* icon) { return (*icon)["rarity"] >= 2; }));
      double total = 0.0;
      for (auto* icon : pool) {
        const double rate = (*icon)["rate"].get<double>();
        total += (*icon)["rarity"].get<int>() > 2 ? rate * 100.0 : rate;  // weight with no boosters
      }
      EXPECT_GE(std::floor(total), 1.0);
    }
  }
}

TEST_F(DollData, the_lap_icons_are_in_the_last_stage_pool_of_their_lap) {
  const Tables& t = tables();
  const struct {
    int lap, icon;
  } kCases[] = {{2, t.secondIconId}, {3, t.thirdIconId}};
  for (const auto& c : kCases) {
    const auto pool = drawPool(icons_, t.maxStage, levelAt(c.lap, t.maxStage, t.maxStage));
    EXPECT_TRUE(std::any_of(pool.begin(), pool.end(), [&](auto* icon) { return (*icon)["id"] == c.icon; }))
        << "icon " << c.icon << " is not in the stage " << t.maxStage << " pool of lap " << c.lap;
  }
}

TEST_F(DollData, every_icon_can_be_drawn_somewhere) {
  const int maxStage = tables().maxStage;
  for (const nlohmann::json& icon : icons_) {
    bool drawn = false;
    for (int lap = 1; lap <= 3 && !drawn; ++lap) {
      for (int stage = 1; stage <= maxStage && !drawn; ++stage) {
        const auto pool = drawPool(icons_, stage, levelAt(lap, stage, maxStage));
        drawn = std::find(pool.begin(), pool.end(), &icon) != pool.end();
      }
    }
    EXPECT_TRUE(drawn) << "icon " << icon["id"] << " is in no pool of the first three laps";
  }
}

}  // namespace
}  // namespace velmora::assets_test
