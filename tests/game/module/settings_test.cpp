/*
 * Checks that loadSettings() lays the keys of a JSON file over the built-in defaults, and that a
 * file it cannot accept yields no settings and a reason in error. The files are written to a
 * temporary folder made for each test.
 */
#include "game/module/settings.h"

#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::game {
namespace {

TEST(Settings, a_file_overrides_the_local_defaults_key_by_key) {
  testing::TempDir dir;
  std::string path = (dir.path() / "settings.json").string();
  // The stream is a temporary, so the file is flushed and closed before loadSettings() opens it.
  std::ofstream(path) << R"({"urlBase":"http://10.0.0.1:9000/side/velmora/","web_ad_host":"ads.example"})";
  std::string error;
  std::optional<Settings> loaded = loadSettings(path, error);
  ASSERT_TRUE(loaded.has_value()) << error;
  EXPECT_EQ(loaded->urlBase, "http://10.0.0.1:9000/side/velmora/");
  EXPECT_EQ(loaded->web_ad_host, "ads.example");
  EXPECT_EQ(loaded->google_product_number, Settings{}.google_product_number);
  EXPECT_EQ(Settings{}.urlBase, "http://127.0.0.1:8080/side/velmora/");
}

TEST(Settings, bad_files_are_refused_with_a_reason) {
  testing::TempDir dir;
  struct Case {
    const char* content;  // nullptr: no file
    const char* reason;
  } cases[] = {
      {nullptr, "cannot be opened"},
      {"[1,2]", "is not a JSON object"},
      {R"({"urlBase":5})", "settings key 'urlBase' must be a text"},
      {R"({"urlBase":"https://x/side/velmora/"})", "must start with http://"},
      {R"({"urlBase":"http://x/side/velmora"})", "must end with /"},
  };
  // Numbered names give each case its own file; with null content the path is never created. The
  // last two addresses each break one rule: https with its final slash, and http without one.
  int n = 0;
  for (const Case& c : cases) {
    std::string path = (dir.path() / ("s" + std::to_string(n++) + ".json")).string();
    if (c.content != nullptr) std::ofstream(path) << c.content;
    std::string error;
    EXPECT_FALSE(loadSettings(path, error).has_value()) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velmora::game
