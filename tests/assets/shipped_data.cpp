/*
 * Supplies the asset tests with their inputs: parsed JSON from the built resource folder, the game
 * tables, and the rules that turn both into levels and draw pools. The tables are copied from the
 * game's configuration or filled from literals, depending on a build macro, and then shared
 * read-only by the tests. Number fields pass through one lenient reader, so the pool rule treats 3
 * and "3" alike.
 */
#include "shipped_data.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>

#ifdef VELMORA_WITH_GAME_TABLES
#include "game/module/game_config.h"
#endif

namespace velmora::assets_test {

std::filesystem::path resourceDir() { return VELMORA_RESOURCE_DIR; }

nlohmann::json loadJson(const std::string& name) {
  const std::filesystem::path path = resourceDir() / "Json" / name;
  std::ifstream in(path, std::ios::binary);
  // The failure recorded here doesn't stop the calling test, which carries on with null: a
  // range-for over it runs zero times, and an is_array check fails.
  if (!in) {
    ADD_FAILURE() << path << " is missing";
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    return nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << path << " does not parse: " << e.what();
    return nullptr;
  }
}

namespace {

Tables build() {
  Tables t;
#ifdef VELMORA_WITH_GAME_TABLES
  const game::GameConfig& c = game::gameConfig();
  t.maxStage = c.max_stage;
  t.storyValue = c.story_value;
  t.avatarSrc = c.avatar_src;
  t.homeBg = c.home_bg;
  t.chargeBg = c.charge_bg;
  t.growthBg = c.growth_bg;
  t.avatarArray = c.avatar_array;
  t.secondIconId = c.charge_second_icon_id;
  t.thirdIconId = c.charge_third_icon_id;
  t.avatarComment = c.avatar_comment;
#else
  // The game library is not in this build: the same tables as the game's configuration.
  const std::string img = "Images/";
  t.maxStage = 16;
  // Rows differ in length, so the limit has to be read as the last element: stage 1 has thresholds
  // 12, 18, 21 and 27 and limit 30.
  t.storyValue = {
      {12, 18, 21, 27, 30},
      {3, 9, 15, 24, 36, 42, 45},
      {6, 18, 27, 36, 47, 57, 72, 84, 90},
      {9, 27, 39, 54, 63, 72, 81, 93, 120, 147, 150},
      {18, 36, 60, 80, 100, 112, 140, 150, 160, 170, 180},
      {18, 30, 45, 70, 90, 110, 130, 150, 170, 200, 210},
      {18, 35, 65, 85, 100, 130, 170, 200, 230, 260, 270},
      {10, 40, 60, 80, 100, 130, 150, 180, 200, 235, 270},
      {18, 45, 70, 100, 120, 140, 175, 200, 240, 280, 300},
      {10, 30, 60, 80, 100, 140, 180, 230, 300, 370, 390},
      {25, 50, 80, 110, 140, 160, 200, 250, 300, 390, 420},
      {30, 80, 120, 150, 200, 250, 300, 350, 400, 460, 500},
      {20, 80, 150, 200, 300, 350, 400, 450, 500, 570, 600},
      {20, 80, 150, 200, 300, 350, 400, 450, 500, 570, 600},
      {9, 75, 150, 300, 400, 475, 550, 650, 750, 880, 900},
      {9, 75, 150, 300, 400, 475, 550, 650, 750, 880, 900},
  };
  const int chargeBg[16] = {2, 1, 1, 3, 4, 1, 4, 2, 2, 5, 2, 4, 2, 3, 6, 6};
  // These one-element starts fill index 0, so the first push_back in the loop lands at index 1.
  t.avatarSrc = {""};
  t.homeBg = {""};
  t.chargeBg = {""};
  t.growthBg = {""};
  t.avatarArray = {0};
  for (int n = 1; n <= 16; ++n) {
    t.avatarSrc.push_back(img + "avatar/" + std::to_string(n) + ".png");
    t.homeBg.push_back(img + "play/bg/1.jpg");
    // The local array counts from 0: stage 4 reads chargeBg[3] = 3 and gets
    // "Images/charge/bg/3.jpg".
    t.chargeBg.push_back(img + "charge/bg/" + std::to_string(chargeBg[n - 1]) + ".jpg");
    t.growthBg.push_back(img + "album/avatar/lock/base.png");
    t.avatarArray.push_back(n);
  }
  // Index 17, one past the last stage, repeats picture 16.
  t.avatarSrc.push_back(img + "avatar/16.png");
  t.secondIconId = 25;
  t.thirdIconId = 20;
#endif
  return t;
}

}  // namespace

const Tables& tables() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const Tables t = build();
  return t;
}

// With 16 stages, lap 2 stage 3 is level 1 * 16 + 3 = 19.
int levelAt(int lap, int stage, int maxStage) { return (lap - 1) * maxStage + stage; }

std::optional<double> asNumber(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    double out = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed: "12" gives 12, while "12px", " 12" and "" give nothing.
    if (error == std::errc() && end == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

// The result points into `icons`, which must outlive the pool and stay unmodified.
std::vector<const nlohmann::json*> drawPool(const nlohmann::json& icons, int stage, int level) {
  std::vector<const nlohmann::json*> pool;
  for (const nlohmann::json& icon : icons) {
    // A missing or non-numeric stage counts as 1e9, which keeps the icon out of the pool; level
    // works the same way.
    if (asNumber(icon.value("stage", nlohmann::json())).value_or(1e9) > stage) continue;
    if (asNumber(icon.value("level", nlohmann::json())).value_or(1e9) > level) continue;
    for (const nlohmann::json& entry : icon.value("static", nlohmann::json::array())) {
      const double s = asNumber(entry).value_or(-1);
      // No break here: at stage 5 a list of [0, 5] adds the icon twice, doubling its share of the
      // summed weight.
      if (s == 0 || s == stage) pool.push_back(&icon);
    }
  }
  return pool;
}

size_t characters(const std::string& utf8) {
  size_t n = 0;
  // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so a two-byte letter counts once.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace velmora::assets_test
