// The icon model and sprite: pool membership by stage, level and `static`, the weights of rare
// icons, the three draws (and their fallbacks on pools that cannot satisfy them), the working copy
// with its reset, and the sprite's frames and keys.
#include "charge_fixture.h"

#include "game/controller/doll.h"
#include "game/controller/playerInfo.h"
#include "game/model/doll_model.h"
#include "game/module/library.h"
#include "game/module/random.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace velmora::game {
namespace {

// Each test ships its own icon list and only then calls init, which reads the list and builds the
// pool for a stage. The player record is filled first, because `level`, `rarity` and `iab_rare` in
// it decide the pool and the weights.
class DollModelTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    playerInfo().init();
  }
  // Has no effect on the model until the next init. The folder comes first, since an ofstream does
  // not create missing folders; the temporary stream closes at the end of its statement, so the
  // file is complete when init reads it.
  void ship(const Json& list) {
    std::filesystem::create_directories(resources() / "Json");
    std::ofstream(resources() / "Json" / "doll_data.json") << json::encode(list);
  }
  static Json icon(int id, int rarity, double rate, int stage = 1, Json stages = {0}, int level = 1) {
    return Json{{"id", id},       {"name", "n"},     {"rarity", rarity}, {"rate", rate}, {"stage", stage},
                {"static", stages}, {"level", level}, {"unlock", 0},       {"is_view", 0}, {"num", 0}};
  }
  int poolCount(int id) {
    int n = 0;
    for (const Json& entry : doll_model().pool()) n += entry["id"] == id;
    return n;
  }
};

TEST_F(DollModelTest, pool_takes_an_icon_once_per_matching_static_entry) {
  // Icon 2 opens at stage 3 with the entries 0 and 5. Stage 5 matches both entries, giving 2
  // copies; stage 4 matches only the 0; stage 2 is too early for the 0 and is not 5, giving none.
  ship(Json::array({icon(1, 1, 10), icon(2, 1, 1, 3, {0, 5}), icon(3, 1, 1, 1, {0}, 4)}));
  struct Case {
    int stage;
    int copies;
  };
  for (Case c : {Case{5, 2}, Case{4, 1}, Case{2, 0}}) {
    doll_model().init(c.stage);
    EXPECT_EQ(poolCount(2), c.copies) << "stage " << c.stage;
  }
  EXPECT_EQ(poolCount(3), 0);  // level 4 needed
  playerInfoData()["level"] = 4;
  doll_model().init(1);
  EXPECT_EQ(poolCount(3), 1);
}

TEST_F(DollModelTest, rare_icons_weigh_by_bonus_and_booster) {
  ship(Json::array({icon(1, 3, 0.05), icon(2, 2, 0.05)}));
  struct Case {
    int bonus;
    int booster;
    double weight;
  };
  // The expected weights for rarity 3 fit (rate * 100 + bonus / 100) * booster: 0.05 * 100 = 5,
  // with bonus 200 it is 5 + 2 = 7, and with booster 3 it is 7 * 3 = 21. Rarity 2 keeps its plain
  // rate in these cases.
  for (Case c : {Case{0, 1, 5}, Case{200, 1, 7}, Case{200, 3, 21}}) {
    playerInfoData()["rarity"] = c.bonus;
    playerInfoData()["iab_rare"] = c.booster;
    doll_model().init(1);
    EXPECT_NEAR(doll_model().get(1)["gacha_rate"].get<double>(), c.weight, 1e-9);
    EXPECT_NEAR(doll_model().get(2)["gacha_rate"].get<double>(), 0.05, 1e-9);
  }
}

TEST_F(DollModelTest, gacha_walks_the_rounded_running_sum) {
  ship(Json::array({icon(1, 1, 2.5), icon(2, 1, 1)}));
  doll_model().init(1);
  std::map<int, int> seen;
  // Icon 1 is favoured by two to one, about 200 against 100 in 300 draws. Just the order is
  // checked, since exact counts vary.
  for (int i = 0; i < 300; ++i) ++seen[iconId(doll_model().gacha())];
  // r is drawn from 1 to 3: 1 and 2 give the first icon, 3 the second.
  EXPECT_GT(seen[1], seen[2]);
  EXPECT_GT(seen[2], 0);
}

TEST_F(DollModelTest, confirm_rarity_only_returns_qualifying_icons) {
  ship(Json::array({icon(1, 1, 50), icon(2, 1, 50), icon(3, 2, 1)}));
  doll_model().init(1);
  for (int i = 0; i < 50; ++i) EXPECT_GE(doll_model().gachaConfirmRarity(2)["rarity"].get<int>(), 2);
}

TEST_F(DollModelTest, draws_that_cannot_be_satisfied_fall_back_to_the_best_icon) {
  // No icon of rarity 5; a qualifying icon of weight 0 can never be drawn either.
  ship(Json::array({icon(1, 1, 10), icon(2, 3, 0), icon(3, 2, 1)}));
  doll_model().init(1);
  // Best means highest rarity, not weight: icon 2 has rarity 3 and weight 0 and still wins over
  // icon 1 with weight 10.
  EXPECT_EQ(doll_model().gachaConfirmRarity(5)["id"], 2);
  playerInfoData()["iab_rare"] = 1;
  // Icon 9 is not in the list at all, icon 2 is (and is returned as itself).
  EXPECT_EQ(doll_model().gachaConfirmIcon(9)["id"], 2);
  EXPECT_EQ(doll_model().gachaConfirmIcon("3")["id"], 3);
  // An icon of the list outside this pool is returned from the list.
  ship(Json::array({icon(1, 1, 10), icon(2, 4, 1, 16, {16})}));
  // The working copy saved by the first init would otherwise be read instead of the newly shipped
  // list.
  std::filesystem::remove(documents() / DollModel::document);
  doll_model().init(1);
  EXPECT_EQ(doll_model().gachaConfirmIcon(2)["id"], 2);
}

TEST_F(DollModelTest, empty_pool_draws_do_not_fail) {
  // The only icon opens at stage 5, so the pool of stage 1 is empty and both draws have to take it
  // from the whole list.
  ship(Json::array({icon(1, 1, 10, 5)}));
  doll_model().init(1);
  EXPECT_TRUE(doll_model().pool().empty());
  EXPECT_EQ(doll_model().gacha()["id"], 1);
  EXPECT_EQ(doll_model().gachaConfirmRarity(2)["id"], 1);
}

TEST_F(DollModelTest, progress_is_saved_and_a_broken_copy_falls_back_to_the_previous_then_the_shipped_list) {
  ship(Json::array({icon(1, 1, 10), icon(2, 1, 10)}));
  doll_model().init(1);
  doll_model().update(2);
  doll_model().update_view(2);
  doll_model().update_harvest(2);
  doll_model().update_harvest(2);
  Json saved = *json::decode(document(DollModel::document));
  EXPECT_EQ(saved[1]["unlock"], 1);
  EXPECT_EQ(saved[1]["is_view"], 1);
  EXPECT_EQ(saved[1]["num"], 2);
  EXPECT_EQ(doll_model().getCheckNum(), 1);
  doll_model().init(1);
  EXPECT_EQ(doll_model().get(2)["num"], 2);  // the working copy is read back

  platform().storage().writeText(DollModel::document, "{broken", engine::BaseDir::documents);
  doll_model().init(1);
  EXPECT_EQ(doll_model().get(2)["num"], 2) << "the last good copy, kept by the saves before";
  EXPECT_EQ(json::decode(document(DollModel::document))->at(1)["num"], 2) << "and the document is mended";

  // Both copies now fail in different ways: one does not parse, the other parses to an array whose
  // entry is a number and not an icon. The progress is lost, hence `num` 0.
  platform().storage().writeText(DollModel::document, "{broken", engine::BaseDir::documents);
  platform().storage().writeText(previousCopy(DollModel::document), "[1]", engine::BaseDir::documents);
  doll_model().init(1);
  EXPECT_EQ(doll_model().get(2)["num"], 0) << "neither copy is an icon list: the shipped one";
  EXPECT_THROW(doll_model().update(Json()), testing::FatalError);
  EXPECT_THROW(doll_model().get(Json()), testing::FatalError);
}

TEST_F(DollModelTest, sprites_keep_their_own_keys_and_fall_back_to_the_first_frame) {
  ship(Json::array({icon(1, 1, 10)}));
  addPicture("Images/doll/1/1.png", 120, 120);
  doll_model().init(1);
  std::shared_ptr<Doll> a = newDoll();
  // The second sprite is built from the params of the first, which already hold a key. It must get
  // its own without changing the params of `a`.
  std::shared_ptr<Doll> b = newDoll(DollOptions{.data = a->params, .rarity = {}, .static_ = {}, .key = {}, .parent = {}});
  EXPECT_NE(a->key, b->key);
  EXPECT_EQ(a->params["key"], a->key);
  EXPECT_EQ(b->params["key"], b->key);
  EXPECT_EQ(a->key.size(), 7u);
  EXPECT_GE(a->term, 400);
  EXPECT_LE(a->term, 600);
  auto* second = dynamic_cast<engine::Image*>(a->avatar2.get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->path, "Images/doll/1/1.png");
  EXPECT_FALSE(a->avatar2->isVisible);
  a->activate();
  headless().advance(499);
  EXPECT_TRUE(a->avatar1->isVisible);
  headless().advance(20);
  EXPECT_FALSE(a->avatar1->isVisible);
  EXPECT_TRUE(a->avatar2->isVisible);
  // Called while the second frame shows; the first must be back at once, with no time passing.
  a->deactivate();
  EXPECT_TRUE(a->avatar1->isVisible);
}

}  // namespace
}  // namespace velmora::game
