// The built resource folder holds every picture the game can ask for, at the size its layout assumes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Listed {
  std::string path;
  int width = 0;
  int height = 0;
};

std::vector<std::vector<std::string>> readTable(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::vector<std::string>> rows;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream stream(text);
    std::string cell;
    while (std::getline(stream, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::vector<Listed> listedPictures() {
  std::vector<Listed> out;
  for (const auto& row : readTable(VELMORA_PICTURE_LIST)) {
    if (row.size() < 3) continue;
    out.push_back({row[0], std::stoi(row[1]), std::stoi(row[2])});
  }
  return out;
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

unsigned byteAt(const std::string& b, size_t i) { return static_cast<unsigned char>(b[i]); }

struct Size {
  int width;
  int height;
};

// The size a PNG states in its header, or nothing when the bytes are not a PNG.
std::optional<Size> pngSize(const std::string& b) {
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](size_t i) {
    return static_cast<int>((byteAt(b, i) << 24) | (byteAt(b, i + 1) << 16) | (byteAt(b, i + 2) << 8) | byteAt(b, i + 3));
  };
  return Size{be32(16), be32(20)};
}

// The size in a JPEG's first start-of-frame segment, or nothing when the bytes are not a JPEG.
std::optional<Size> jpegSize(const std::string& b) {
  if (b.size() < 4 || byteAt(b, 0) != 0xFF || byteAt(b, 1) != 0xD8) return std::nullopt;
  size_t i = 2;
  while (i + 9 < b.size()) {
    if (byteAt(b, i) != 0xFF) return std::nullopt;
    const unsigned marker = byteAt(b, i + 1);
    const size_t length = (byteAt(b, i + 2) << 8) | byteAt(b, i + 3);
    if (marker >= 0xC0 && marker <= 0xC3) {
      return Size{static_cast<int>((byteAt(b, i + 7) << 8) | byteAt(b, i + 8)),
                  static_cast<int>((byteAt(b, i + 5) << 8) | byteAt(b, i + 6))};
    }
    i += 2 + length;
  }
  return std::nullopt;
}

// A built PNG read through cairo: its size and its pixels (cairo keeps premultiplied colour, so
// opaque pixels read as they are).
struct Pixel {
  int a, r, g, b;
  bool opaqueNear(int rr, int gg, int bb, int tolerance = 8) const {
    return a == 255 && std::abs(r - rr) < tolerance && std::abs(g - gg) < tolerance && std::abs(b - bb) < tolerance;
  }
};

class Picture {
 public:
  explicit Picture(const std::string& file) : surface_(cairo_image_surface_create_from_png(file.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  Pixel at(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
    const uint32_t p = *reinterpret_cast<const uint32_t*>(row + x * 4);
    return Pixel{static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                 static_cast<int>(p & 0xff)};
  }

 private:
  cairo_surface_t* surface_;
};

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(ImagesResources, every_listed_picture_is_built_with_its_size_and_format) {
  const auto pictures = listedPictures();
  ASSERT_GT(pictures.size(), 200u) << "the picture list " << VELMORA_PICTURE_LIST << " looks truncated";
  for (const auto& picture : pictures) {
    const std::filesystem::path file = std::filesystem::path(VELMORA_RESOURCE_DIR) / picture.path;
    ASSERT_TRUE(std::filesystem::exists(file)) << picture.path << " is missing from " << VELMORA_RESOURCE_DIR;
    const std::string bytes = readBytes(file);
    const bool jpeg = endsWith(picture.path, ".jpg");
    const auto size = jpeg ? jpegSize(bytes) : pngSize(bytes);
    ASSERT_TRUE(size.has_value()) << picture.path << " is not a " << (jpeg ? "JPEG" : "PNG") << " file";
    EXPECT_EQ(size->width, picture.width) << picture.path;
    EXPECT_EQ(size->height, picture.height) << picture.path;
  }
}

TEST(ImagesResources, numbered_families_have_no_gaps) {
  std::vector<std::string> paths;
  for (const auto& picture : listedPictures()) paths.push_back(picture.path);
  auto listed = [&](const std::string& path) { return std::find(paths.begin(), paths.end(), path) != paths.end(); };
  struct Family {
    std::string before, after;
    int first, last;
  };
  const std::vector<Family> families = {
      {"Images/avatar/", ".png", 1, 16},          {"Images/album/avatar/unlock/", ".png", 1, 16},
      {"Images/share/banner/", ".jpg", 1, 16},    {"Images/doll/", "/1.png", 1, 48},
      {"Images/doll/", "/2.png", 1, 48},          {"Images/number/", ".png", 0, 9},
      {"Images/badge/", ".png", 0, 9},            {"Images/charge/bg/", ".jpg", 1, 12},
      {"Images/charge/player/", ".png", 1, 4},    {"Images/tutorial/", ".png", 1, 3},
      {"Images/story/person/", ".png", 1, 15},    {"Images/story/popup/", ".png", 1, 12},
      {"Images/story/end/", ".jpg", 1, 3},
  };
  for (const auto& family : families) {
    for (int n = family.first; n <= family.last; ++n) {
      EXPECT_TRUE(listed(family.before + std::to_string(n) + family.after))
          << family.before << n << family.after << " is not in the picture list";
    }
  }
  // The short-story popup falls back to person 20 whatever the data says.
  EXPECT_TRUE(listed("Images/story/person/20.png"));
}

TEST(ImagesResources, icon_pictures_show_the_rarity_the_icon_data_gives) {
  const std::filesystem::path data = std::filesystem::path(VELMORA_RESOURCE_DIR) / "Json/doll_data.json";
  if (!std::filesystem::exists(data)) GTEST_SKIP() << "no icon data built yet (" << data << ")";
  const auto icons = nlohmann::json::parse(readBytes(data));
  ASSERT_TRUE(icons.is_array());
  const auto table = readTable(VELMORA_ICON_TABLE);
  ASSERT_LE(icons.size(), table.size()) << "the data has more icons than there are icon pictures";
  for (size_t i = 0; i < icons.size(); ++i) {
    const auto& rarity = icons[i].at("rarity");
    const int value = rarity.is_string() ? std::stoi(rarity.get<std::string>()) : rarity.get<int>();
    EXPECT_EQ(value, std::stoi(table[i][1])) << "icon " << table[i][0] << " (" << table[i][4]
                                             << "): its picture shows rarity " << table[i][1];
  }
}

// Home and the level-up panel put a growth-stage picture (440 × 900) with its bottom on H − 80 = 1056;
// the level-up panel covers the screen from 576 down and the speech bubble from H − 400 = 736. Her face
// is the first band of skin from the top of the picture: it must end above 576 − 156 = 420 of it.
TEST(ImagesResources, every_growth_stage_shows_her_face_above_the_level_up_panel) {
  constexpr int kPanelTop = 420, kFace = 60;  // a face is at least 60 rows of skin below its first row
  for (int stage = 1; stage <= 16; ++stage) {
    const std::string file = std::string(VELMORA_RESOURCE_DIR) + "/Images/avatar/" + std::to_string(stage) + ".png";
    const Picture picture(file);
    ASSERT_TRUE(picture.ok()) << file;
    const int w = picture.width();
    const int h = picture.height();
    int faceTop = h;
    for (int y = 0; y < h && faceTop == h; ++y) {
      int skin = 0;
      for (int x = 0; x < w; ++x) {
        if (picture.at(x, y).opaqueNear(0xff, 0xe3, 0xd2)) ++skin;  // her skin, #ffe3d2
      }
      if (skin >= 12) faceTop = y;
    }
    EXPECT_LE(faceTop + kFace, kPanelTop) << "growth stage " << stage << ": her face starts at " << faceTop
                                          << " of the picture and the level-up panel covers it from " << kPanelTop;
  }
}

// The album's growth cells (260 × 300) show her head and shoulders cut from the growth pictures, where
// the young stages stand raised on a table: her hair (#8a5a44) and face (#ffe3d2) must fill the
// cell's upper part, not be cut off above it with only her legs and the table left.
TEST(ImagesResources, every_growth_cell_portrait_shows_her_head) {
  constexpr int kFrom = 20, kTo = 200, kHairPixels = 2000, kSkinPixels = 2000;
  for (int stage = 1; stage <= 16; ++stage) {
    const std::string file =
        std::string(VELMORA_RESOURCE_DIR) + "/Images/album/avatar/unlock/" + std::to_string(stage) + ".png";
    const Picture picture(file);
    ASSERT_TRUE(picture.ok()) << file;
    int hair = 0, skin = 0;
    for (int y = kFrom; y < std::min(picture.height(), kTo); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const Pixel p = picture.at(x, y);
        if (p.opaqueNear(0x8a, 0x5a, 0x44)) ++hair;
        if (p.opaqueNear(0xff, 0xe3, 0xd2)) ++skin;
      }
    }
    EXPECT_GE(hair, kHairPixels) << "growth cell " << stage << ": her hair is cut off (rows " << kFrom << " to " << kTo << ")";
    EXPECT_GE(skin, kSkinPixels) << "growth cell " << stage << ": her face is cut off (rows " << kFrom << " to " << kTo << ")";
  }
}

// Kinds of the prize table, sector 1 to 12, and the ground colour the wheel paints each kind in.
TEST(ImagesResources, wheel_shows_the_prize_sectors_clockwise_from_twelve_o_clock) {
  enum Kind { Experience, Potion, ExperienceItem, Rare };
  const Kind sectors[12] = {Experience, Potion,         ExperienceItem, Experience, Rare, ExperienceItem,
                            Rare,       Potion,         ExperienceItem, Experience, Rare, Rare};
  struct Rgb {
    int r, g, b;
  };
  const Rgb grounds[4] = {{0xff, 0xe6, 0x9a}, {0xff, 0xb3, 0xc7}, {0xa8, 0xe6, 0xcf}, {0xcd, 0xb9, 0xf5}};
  const std::string file = std::string(VELMORA_RESOURCE_DIR) + "/Module/roulette/Images/wheel.png";
  const Picture picture(file);
  ASSERT_TRUE(picture.ok()) << file;
  const int w = picture.width();
  const int h = picture.height();
  for (int k = 0; k < 12; ++k) {
    // Probe near the rim, a few degrees into the sector, clockwise from 12 o'clock.
    for (double into : {6.0, 24.0}) {
      const double angle = (k * 30 + into) * M_PI / 180;
      const int x = static_cast<int>(w / 2.0 + std::sin(angle) * w * 0.43);
      const int y = static_cast<int>(h / 2.0 - std::cos(angle) * h * 0.43);
      const Pixel p = picture.at(x, y);
      const Rgb want = grounds[sectors[k]];
      const Rgb got{p.r, p.g, p.b};
      EXPECT_NEAR(got.r, want.r, 12) << "sector " << k + 1 << " at " << into << " degrees into it";
      EXPECT_NEAR(got.g, want.g, 12) << "sector " << k + 1 << " at " << into << " degrees into it";
      EXPECT_NEAR(got.b, want.b, 12) << "sector " << k + 1 << " at " << into << " degrees into it";
    }
  }
}

}  // namespace

namespace {

// Where the home screen and its level-up panel put the pictures (content 640 × 1136): her growth
// picture by its bottom edge at H - 80 (x 416 at home, 320 on the panel), bobbing 5 down; the
// panel centred at H - 370; the speech bubble by its top centre at (320, H - 400); the bottom ad
// slots of home from H - 210 (the icon row) and H - 195 (the banner).
constexpr int kH = 1136, kGrowthBottom = kH - 80, kBob = 5, kPanelCentre = kH - 370, kBubbleTop = kH - 400;
constexpr int kAdsTop = kH - 210, kHomeFloor = 760;  // the home background's floor boards start at 760

std::string built(const std::string& path) { return (std::filesystem::path(VELMORA_RESOURCE_DIR) / path).string(); }

// The rows of a picture that hold opaque pixels, first and last (-1 when none).
std::pair<int, int> opaqueRows(const Picture& p, int minAlpha = 200) {
  int first = -1, last = -1;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.at(x, y).a >= minAlpha) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// The colour of each growth stage's outfit where it shows from the chin down: her top, or for
// the sailor dress its collar and skirt.
struct Outfit {
  int stage;
  int r, g, b;
};
const Outfit kOutfits[] = {
    {1, 0xff, 0xc4, 0xd6},  {2, 0xff, 0xe6, 0x9a},  {3, 0xa8, 0xe6, 0xcf},  {4, 0xff, 0xcf, 0xa8},
    {5, 0xa6, 0xd8, 0xf7},  {6, 0xa6, 0xd8, 0xf7},  {7, 0xff, 0xff, 0xff},  {8, 0xff, 0xb3, 0xc7},
    {9, 0xd6, 0xec, 0xff},  {10, 0xe8, 0xdc, 0xff}, {11, 0xa8, 0xe6, 0xcf}, {12, 0xf4, 0xa6, 0xa6},
    {13, 0xcd, 0xb9, 0xf5}, {14, 0xff, 0x9f, 0xb8}, {15, 0xa6, 0xd8, 0xf7}, {16, 0xff, 0xf3, 0xf6},
};

}  // namespace

// The level-up panel covers her from its top edge down: at every stage her new outfit must show
// above it, even at the lowest point of her bob.
TEST(ImagesResources, level_up_panel_leaves_every_new_outfit_in_sight) {
  const Picture panel(built("Images/play/evolution/change.png"));
  ASSERT_TRUE(panel.ok());
  const int panelTop = kPanelCentre - panel.height() / 2 + opaqueRows(panel).first;
  for (const Outfit& outfit : kOutfits) {
    SCOPED_TRACE("growth stage " + std::to_string(outfit.stage));
    const Picture her(built("Images/avatar/" + std::to_string(outfit.stage) + ".png"));
    ASSERT_TRUE(her.ok());
    const int top = kGrowthBottom - her.height() + kBob;  // the picture's top on the screen
    int shown = 0;
    for (int y = 0; y < her.height() && top + y < panelTop; ++y)
      for (int x = 0; x < her.width(); ++x) shown += her.at(x, y).opaqueNear(outfit.r, outfit.g, outfit.b, 10);
    EXPECT_GE(shown, 2500) << "only " << shown << " pixels of her outfit above the panel's top edge at " << panelTop;
  }
}

// At home the speech bubble hangs over her: it may cross her body but never her face (the top
// sixth of her) or her feet, and neither may the ad slots; her feet stand on the room's floor above
// the ad rows at the bottom of the screen.
TEST(ImagesResources, home_bubble_and_ads_leave_her_face_and_feet_clear) {
  const Picture bubble(built("Images/avatar/comment.png"));
  ASSERT_TRUE(bubble.ok());
  const int bubbleLeft = 320 - bubble.width() / 2;
  for (int stage = 1; stage <= 16; ++stage) {
    SCOPED_TRACE("growth stage " + std::to_string(stage));
    const Picture her(built("Images/avatar/" + std::to_string(stage) + ".png"));
    ASSERT_TRUE(her.ok());
    const int left = 416 - her.width() / 2;
    for (int bob : {0, kBob}) {
      const int top = kGrowthBottom - her.height() + bob;
      // Her soles: the lowest opaque row of the figure, which stands on its table or the floor.
      const auto [head, feet] = opaqueRows(her);
      ASSERT_GE(head, 0);
      EXPECT_LT(top + feet, kAdsTop) << "her feet go under the ads";
      EXPECT_GE(top + feet, kHomeFloor) << "her feet (or her table's) do not reach the floor of the home background";
      int covered = 0;
      const int face = head + (feet - head) / 6;
      // What must stay in sight: the skin of her face in its rows (not the tips of her hair), and
      // whatever stands on the floor in the last rows.
      auto mine = [&](int x, int y) {
        return y <= face ? her.at(x, y).opaqueNear(0xff, 0xe3, 0xd2, 10) : her.at(x, y).a >= 200;
      };
      for (int y = 0; y < her.height(); ++y) {
        if (y > face && y < feet - 10) continue;
        for (int x = 0; x < her.width(); ++x) {
          if (!mine(x, y)) continue;
          const int bx = left + x - bubbleLeft, by = top + y - kBubbleTop;
          if (bx >= 0 && by >= 0 && bx < bubble.width() && by < bubble.height() && bubble.at(bx, by).a >= 200) ++covered;
        }
      }
      EXPECT_EQ(covered, 0) << "the bubble covers her face or feet";
      // The home ad slots (x, y, width, height): "pellow", "play_icon", "footer" and "icon_home".
      const int slots[][4] = {{130, 310, 180, 150}, {290, 20, 135, 135}, {0, kH - 195, 640, 100}, {-10, kAdsTop, 640, 135}};
      for (const auto& slot : slots) {
        int under = 0;
        for (int y = 0; y < her.height(); ++y) {
          if (y > face && y < feet - 10) continue;
          for (int x = 0; x < her.width(); ++x) {
            const int sx = left + x, sy = top + y;
            under += mine(x, y) && sx >= slot[0] && sx < slot[0] + slot[2] && sy >= slot[1] && sy < slot[1] + slot[3];
          }
        }
        EXPECT_EQ(under, 0) << "the ad slot at (" << slot[0] << ", " << slot[1] << ") covers her face or feet";
      }
    }
  }
}
