// Every picture the shipped data and the game tables make the game ask for exists in the built
// resource folder. The list is derived here from the data and the tables with the game's own path
// rules, so a new icon, growth stage or story line is checked without editing this file.

#include "shipped_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace velmora::assets_test {
namespace {

// path -> where the game's need for it comes from (for the failure message)
using Wanted = std::map<std::string, std::string>;

std::string number(const nlohmann::json& v) { return std::to_string(static_cast<long>(*asNumber(v))); }

void fromTables(Wanted& out) {
  const Tables& t = tables();
  for (size_t n = 1; n < t.avatarSrc.size(); ++n) out[t.avatarSrc[n]] = "avatar_src " + std::to_string(n);
  for (size_t n = 1; n < t.avatarArray.size(); ++n) {
    out["Images/share/banner/" + std::to_string(t.avatarArray[n]) + ".jpg"] = "avatar_array " + std::to_string(n);
  }
  for (const auto* table : {&t.homeBg, &t.chargeBg, &t.growthBg}) {
    for (size_t n = 1; n < table->size(); ++n) out[(*table)[n]] = "per-stage background " + std::to_string(n);
  }
}

void fromIcons(Wanted& out) {
  const nlohmann::json icons = loadJson("doll_data.json");
  for (const nlohmann::json& icon : icons) {
    const std::string id = number(icon["id"]);
    // Frame 2 falls back to frame 1 in the game, but an icon without it never opens.
    for (const char* frame : {"/1.png", "/2.png"}) out["Images/doll/" + id + frame] = "icon " + id;
  }
}

void fromGrowthStages(Wanted& out) {
  const nlohmann::json stages = loadJson("avatar_data.json");
  for (const nlohmann::json& s : stages) {
    const std::string id = number(s["id"]);
    out["Images/album/avatar/unlock/" + id + ".png"] = "growth stage " + id + " (album cell)";
    out["Images/share/banner/" + id + ".jpg"] = "growth stage " + id + " (character overlay share)";
  }
}

void fromStoryLines(Wanted& out) {
  const nlohmann::json lines = loadJson("short_story_data.json");
  // A missing value is picture 1 in the episode player and person 20 in the short-story popup, which
  // also falls back to person 20 when a picture cannot be loaded: both defaults must exist.
  out["Images/charge/bg/1.jpg"] = "default story background";
  out["Images/story/person/1.png"] = "default story person";
  out["Images/story/person/20.png"] = "default short-story person";
  out["Images/story/popup/1.png"] = "default story overlay";
  const struct {
    size_t column;
    const char* folder;
    const char* ext;
  } kColumns[] = {{4, "charge/bg/", ".jpg"}, {5, "story/person/", ".png"}, {7, "story/popup/", ".png"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& c : kColumns) {
      if (c.column >= lines[i].size()) continue;
      const nlohmann::json& v = lines[i][c.column];
      if (!asNumber(v)) continue;  // "" shows no picture, null the default above
      out["Images/" + std::string(c.folder) + number(v) + c.ext] = "story line " + std::to_string(i + 1);
    }
  }
  // The lap-end picture is chosen by the lap, capped at 3.
  for (int lap = 1; lap <= 3; ++lap) out["Images/story/end/" + std::to_string(lap) + ".jpg"] = "lap-end picture";
}

TEST(PicturePaths, every_picture_the_data_and_tables_name_is_built) {
  const std::filesystem::path images = resourceDir() / "Images";
  if (!std::filesystem::is_directory(images)) {
    GTEST_SKIP() << "no pictures in " << images << ": the picture build is not part of this tree yet";
  }
  Wanted wanted;
  fromTables(wanted);
  fromIcons(wanted);
  fromGrowthStages(wanted);
  fromStoryLines(wanted);
  int missing = 0;
  for (const auto& [path, why] : wanted) {
    if (!std::filesystem::is_regular_file(resourceDir() / path)) {
      ADD_FAILURE() << path << " is missing (" << why << ")";
      ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << wanted.size() << " pictures";
}

}  // namespace
}  // namespace velmora::assets_test
