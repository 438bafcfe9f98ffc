// The scene descriptions written beside the story lines (assets/data/story_scenes.json) and the
// pictures drawn from them: every line the episode player shows is described, the description
// holds every person and thing the line names, the picture holds every element the description
// names (and nobody else), and everybody in it stands on the floor of its background.

#include "shipped_data.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace velmora::assets_test {
namespace {

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The objects of the overlay pictures (story/popup/N.png) and the places of the backgrounds
// (charge/bg/N.jpg), by number, as the art draws them.
const std::map<int, std::string> kOverlays = {{1, "药水"}, {2, "照片"}, {3, "信"},  {4, "蛋糕"},  {5, "手机"},  {6, "发夹"},
                                              {7, "伞"},   {8, "烟花"}, {9, "花"},  {10, "围巾"}, {11, "相册"}, {12, "钥匙"}};
const std::map<int, std::string> kPlaces = {{1, "她的房间"},   {2, "公园"},       {3, "商店街"},       {4, "咖啡店"},
                                            {5, "海边"},       {6, "夜空下"},     {7, "校门口"},       {8, "雪后的街道"},
                                            {9, "雨夜的房间，门半开着"}, {10, "雨天下午的房间"}, {11, "黄昏的海边"}, {12, "傍晚的房间"}};

// The people and the things a line can name, each with the longer words that contain it without
// meaning it (烟花 is not a flower, 相信 is no letter).
struct Name {
  std::string word;
  std::vector<std::string> notMeant;
};
const std::vector<Name> kNames = {
    {"小蔓", {}}, {"糖婆婆", {}}, {"团子", {}},   {"许晴", {}},   {"阿珂", {}},   {"小周", {}},
    {"床", {}},   {"茶杯", {}},   {"手机", {}},   {"电话", {}},   {"蛋糕", {}},   {"伞", {}},
    {"发夹", {}}, {"围巾", {}},   {"信", {"相信", "信息", "短信", "我信"}},     {"花", {"烟花", "花语", "棉花", "樱花发夹"}},
    {"烟花", {}}, {"钥匙", {}},   {"相册", {}},   {"药水", {}},   {"照片", {}},
};

bool names(const std::string& text, const Name& name) {
  std::string rest = text;
  for (const std::string& longer : name.notMeant)
    for (size_t at; (at = rest.find(longer)) != std::string::npos;) rest.replace(at, longer.size(), " ");
  return rest.find(name.word) != std::string::npos;
}

class StoryScenes : public testing::Test {
 protected:
  void SetUp() override {
    lines_ = loadJson("short_story_data.json");
    ASSERT_TRUE(lines_.is_array());
    const nlohmann::json records = loadJson("story_data.json");
    const nlohmann::json all = nlohmann::json::parse(readText(VELMORA_STORY_SCENES), nullptr, false);
    ASSERT_TRUE(all.is_object()) << VELMORA_STORY_SCENES << " is not a JSON object";
    for (const nlohmann::json& d : all["lines"]) descriptions_[d["line"].get<int>()] = d;
    // The lines the episode player shows: the prologue, each stage's episode and the epilogues.
    for (const nlohmann::json& row : lines_) {
      const int stage = static_cast<int>(*asNumber(row[1])), set = static_cast<int>(*asNumber(row[2]));
      const bool episode = stage == 0 ? set == 1
                                      : static_cast<size_t>(stage) < records.size() && records[stage].value("ss_id", 0) == set;
      if (episode) episodeLines_.push_back(&row);
    }
    ASSERT_GT(episodeLines_.size(), 100u);
  }

  nlohmann::json lines_;
  std::map<int, nlohmann::json> descriptions_;
  std::vector<const nlohmann::json*> episodeLines_;
};

std::set<std::string> described(const nlohmann::json& d) {
  std::set<std::string> present;
  for (const auto& p : d.value("people", nlohmann::json::array())) present.insert(p["who"].get<std::string>());
  for (const auto& t : d.value("things", nlohmann::json::array())) {
    present.insert(t["what"].get<std::string>());
    if (t.contains("caller")) present.insert(t["caller"].get<std::string>());
  }
  if (d.contains("overlay")) present.insert(d["overlay"].get<std::string>());
  return present;
}

TEST_F(StoryScenes, every_line_of_an_episode_is_described_with_its_setting_and_its_picture) {
  for (const nlohmann::json* row : episodeLines_) {
    const int line = (*row)[0].get<int>();
    SCOPED_TRACE("line " + std::to_string(line) + ": " + (*row)[3].get<std::string>());
    ASSERT_TRUE(descriptions_.count(line)) << "no scene description";
    const nlohmann::json& d = descriptions_[line];
    EXPECT_FALSE(d.value("light", "").empty()) << "no light";
    const auto background = asNumber((*row)[4]);
    ASSERT_TRUE(background.has_value());
    EXPECT_EQ(d.value("where", ""), kPlaces.at(static_cast<int>(*background)));
    // The line shows the picture drawn from its description, and the overlay it describes.
    if (d.contains("picture")) EXPECT_EQ((*row)[5], d["picture"]);
    else EXPECT_EQ((*row)[5], "");
    if (d.contains("overlay")) EXPECT_EQ(kOverlays.at(static_cast<int>(*asNumber((*row)[7]))), d["overlay"]);
    else EXPECT_EQ((*row)[7], "");
  }
}

TEST_F(StoryScenes, every_person_or_thing_a_line_names_is_in_its_description) {
  for (const nlohmann::json* row : episodeLines_) {
    const int line = (*row)[0].get<int>();
    const std::string text = (*row)[3].get<std::string>();
    SCOPED_TRACE("line " + std::to_string(line) + ": " + text);
    const nlohmann::json& d = descriptions_[line];
    const std::set<std::string> present = described(d);
    const nlohmann::json absent = d.value("absent", nlohmann::json::object());
    for (const Name& name : kNames) {
      if (!names(text, name)) continue;
      const bool noted = absent.contains(name.word) && !absent[name.word].get<std::string>().empty();
      EXPECT_TRUE(present.count(name.word) || noted) << name.word << " is named but neither described nor noted as absent";
    }
    // A note of absence is for a name the line really uses, of something really not there.
    for (const auto& [word, why] : absent.items()) {
      EXPECT_TRUE(std::any_of(kNames.begin(), kNames.end(), [&](const Name& n) { return n.word == word && names(text, n); }))
          << word << " is noted as absent but the line does not name it";
      EXPECT_FALSE(present.count(word)) << word << " is both present and absent";
    }
  }
}

TEST_F(StoryScenes, every_described_element_is_drawn_and_nothing_else) {
  const std::regex element("data-element=\"([^\"]+)\"");
  for (const auto& [line, d] : descriptions_) {
    if (!d.contains("picture")) continue;
    SCOPED_TRACE("line " + std::to_string(line) + ", picture " + d["picture"].dump());
    const std::filesystem::path source =
        std::filesystem::path(VELMORA_ART_SOURCES) / ("Images/story/person/" + d["picture"].dump() + ".png.svg");
    const std::string svg = readText(source);
    ASSERT_FALSE(svg.empty()) << "no picture source " << source;
    std::set<std::string> drawn;
    for (std::sregex_iterator it(svg.begin(), svg.end(), element), end; it != end; ++it) drawn.insert((*it)[1]);
    nlohmann::json inPicture = d;
    inPicture.erase("overlay");  // the overlay picture shows that one
    const std::set<std::string> expected = described(inPicture);
    for (const std::string& name : expected) EXPECT_TRUE(drawn.count(name)) << name << " is described but not drawn";
    for (const std::string& name : drawn)
      EXPECT_TRUE(expected.count(name) || name == "手帕") << name << " is drawn but not described";
  }
}

// Everybody in a scene stands on the floor: the lowest opaque row of the picture lies in the floor
// band of its background (from 440 down) and above the text box, so the feet are in sight.
TEST_F(StoryScenes, everybody_stands_on_the_floor_with_feet_in_sight) {
  cairo_surface_t* box = cairo_image_surface_create_from_png((resourceDir() / "Images/story/popup.png").c_str());
  ASSERT_EQ(cairo_surface_status(box), CAIRO_STATUS_SUCCESS);
  const int boxTop = 1136 - 120 - cairo_image_surface_get_height(box);
  cairo_surface_destroy(box);
  std::set<int> checked;
  for (const auto& [line, d] : descriptions_) {
    if (!d.contains("picture") || !checked.insert(d["picture"].get<int>()).second) continue;
    const std::filesystem::path file = resourceDir() / ("Images/story/person/" + d["picture"].dump() + ".png");
    SCOPED_TRACE(file.string());
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_height(picture), 1136) << "a scene fills the screen";
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    int lowest = -1;
    for (int y = h - 1; y >= 0 && lowest < 0; --y)
      for (int x = 0; x < w; ++x)
        if ((*reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride + x * 4) >> 24) >= 200) {
          lowest = y;
          break;
        }
    cairo_surface_destroy(picture);
    EXPECT_GE(lowest, 440) << "nobody reaches the floor";
    EXPECT_LT(lowest, boxTop) << "the feet are behind the text box";
  }
}

}  // namespace
}  // namespace velmora::assets_test

namespace velmora::assets_test {
namespace {

// The short-story popup shows its speaker: a line that opens with a name and a colon ("团子：",
// "快递员：") shows that one of the cast; every other line is 小蔓's own, and shows her as she looks
// at the stage whose short story it is (portraits 21-36 at ease, 41-56 cross, stage n - 20 or n - 40).
TEST_F(StoryScenes, a_short_story_shows_its_speaker_as_she_looks_at_its_stage) {
  const std::vector<std::pair<std::string, int>> speakers = {
      {"团子：", 8}, {"糖婆婆：", 7}, {"许晴：", 9}, {"阿珂：", 10}, {"小周：", 11}, {"快递员：", 11}};
  std::set<const nlohmann::json*> episode(episodeLines_.begin(), episodeLines_.end());
  int checked = 0;
  for (const nlohmann::json& row : lines_) {
    const int stage = static_cast<int>(*asNumber(row[1]));
    if (episode.count(&row) || stage < 1 || stage > tables().maxStage) continue;
    const std::string text = row[3].get<std::string>();
    SCOPED_TRACE("stage " + std::to_string(stage) + ": " + text);
    const int person = static_cast<int>(asNumber(row[5]).value_or(0));
    auto speaker = std::find_if(speakers.begin(), speakers.end(), [&](const auto& s) { return text.rfind(s.first, 0) == 0; });
    if (speaker != speakers.end()) {
      EXPECT_EQ(person, speaker->second) << "the popup should show " << speaker->first;
    } else {
      EXPECT_TRUE(person == 20 + stage || person == 40 + stage)
          << "person " << person << " is not 小蔓 at growth stage " << stage;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
}  // namespace velmora::assets_test
