// Every picture the server's built-in configuration hands the game (the shop's reward offer today)
// is a picture the game ships: the game draws it from its own pictures folder, so a name the build
// does not make would leave an empty place on the player's screen.

#include "server/rules/game_config.h"
#include "shipped_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::assets_test {
namespace {

bool namesPicture(const std::string& text) {
  if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) return false;
  for (const char* ext : {".png", ".jpg", ".jpeg"}) {
    const std::string e = ext;
    if (text.size() > e.size() && text.compare(text.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

void collect(const nlohmann::ordered_json& value, const std::string& where, std::vector<std::pair<std::string, std::string>>& out) {
  if (value.is_string()) {
    if (namesPicture(value.get<std::string>())) out.emplace_back(value.get<std::string>(), where);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) collect(it.value(), where + "." + it.key(), out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) collect(value[i], where + "[" + std::to_string(i) + "]", out);
  }
}

TEST(ServerPictures, every_picture_the_built_in_configuration_names_is_shipped) {
  const std::filesystem::path images = resourceDir() / "Images";
  if (!std::filesystem::is_directory(images)) GTEST_SKIP() << "no pictures in " << images;
  const server::GameConfig config = server::GameConfig::defaults();
  std::vector<std::pair<std::string, std::string>> named;
  collect(config.storeReward, "store.reward", named);
  collect(config.share, "share", named);
  collect(config.profile, "rules.profile", named);
  collect(config.notificationTags, "notification.tags", named);
  collect(config.notificationAlert, "notification.alert", named);
  ASSERT_FALSE(named.empty()) << "the shop's reward offer names its picture";
  for (const auto& [picture, where] : named) {
    EXPECT_TRUE(std::filesystem::is_regular_file(images / picture)) << where << " names Images/" << picture
                                                                    << ", which the build does not make";
  }
}

}  // namespace
}  // namespace velmora::assets_test
