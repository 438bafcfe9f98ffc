#include "shipped_data.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "game/module/game_config.h"

namespace velmora::assets_test {

std::filesystem::path resourceDir() { return VELMORA_RESOURCE_DIR; }

nlohmann::json loadJson(const std::string& name) {
  const std::filesystem::path path = resourceDir() / "Json" / name;
  std::ifstream in(path, std::ios::binary);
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
  return t;
}

}  // namespace

const Tables& tables() {
  static const Tables t = build();
  return t;
}

int levelAt(int lap, int stage, int maxStage) { return (lap - 1) * maxStage + stage; }

std::optional<double> asNumber(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    double out = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (error == std::errc() && end == s.data() + s.size() && !s.empty()) return out;
  }
  return std::nullopt;
}

std::vector<const nlohmann::json*> drawPool(const nlohmann::json& icons, int stage, int level) {
  std::vector<const nlohmann::json*> pool;
  for (const nlohmann::json& icon : icons) {
    if (asNumber(icon.value("stage", nlohmann::json())).value_or(1e9) > stage) continue;
    if (asNumber(icon.value("level", nlohmann::json())).value_or(1e9) > level) continue;
    for (const nlohmann::json& entry : icon.value("static", nlohmann::json::array())) {
      const double s = asNumber(entry).value_or(-1);
      if (s == 0 || s == stage) pool.push_back(&icon);
    }
  }
  return pool;
}

size_t characters(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace velmora::assets_test
