/*
 * Loads the picture list and the icon table from tab-separated text, and turns one picture entry
 * into SVG source. Both readers take raw rows from readTable and pass the numeric cells through
 * toInt, so a bad row or number stops the load with an exception that names the file. drawPicture
 * offers the picture to one drawing family after another until one of them returns a drawing.
 */
#include "catalogue.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "album_art.h"
#include "figure_art.h"
#include "icon_art.h"
#include "roulette_art.h"
#include "scene_art.h"
#include "review_art.h"
#include "shop_art.h"
#include "story_art.h"
#include "ui_art.h"

namespace artgen {

namespace {

std::vector<std::vector<std::string>> readTable(const std::string& file, size_t columns) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot open " + file);
  std::vector<std::vector<std::string>> rows;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream stream(text);
    std::string cell;
    while (std::getline(stream, cell, '\t')) cells.push_back(cell);
    // A tab at the very end of a row yields no further cell, so a row whose last required column
    // is empty is rejected here: three filled cells and a closing tab count as three, not four.
    // Extra columns pass and the callers ignore them.
    if (cells.size() < columns)
      throw std::runtime_error(file + ":" + std::to_string(number) + ": expected " + std::to_string(columns) +
                               " tab-separated columns, found " + std::to_string(cells.size()));
    rows.push_back(std::move(cells));
  }
  return rows;
}

int toInt(const std::string& text, const std::string& what) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    // stoi stops at the first character it cannot use: "12px" gives 12 with used at 2 of 4, so it
    // falls through to the throw below.
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(what + ": '" + text + "' is not a whole number");
}

}  // namespace

std::vector<Picture> readPictures(const std::string& file) {
  std::vector<Picture> pictures;
  for (auto& row : readTable(file, 4)) {
    pictures.push_back({row[0], toInt(row[1], file + " width of " + row[0]), toInt(row[2], file + " height of " + row[0]),
                        row[3]});
  }
  return pictures;
}

std::vector<IconEntry> readIcons(const std::string& file) {
  std::vector<IconEntry> icons;
  for (auto& row : readTable(file, 5)) {
    icons.push_back({toInt(row[0], file + " id"), toInt(row[1], file + " rarity"), row[2], row[3], row[4]});
  }
  return icons;
}

// The prefix must stand at the start of the path, and whatever follows the digits is ignored. The
// number has to fit an int.
std::optional<int> numberAfter(const std::string& path, const std::string& prefix) {
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  size_t i = prefix.size();
  int value = 0;
  bool digits = false;
  while (i < path.size() && path[i] >= '0' && path[i] <= '9') {
    value = value * 10 + (path[i] - '0');
    digits = true;
    ++i;
  }
  if (!digits) return std::nullopt;
  return value;
}

// An album portrait calls back in here with an "Images/avatar/N.png" path, which the album family
// declines, so the nesting ends after one level.
std::string drawPicture(const Picture& picture, const std::vector<IconEntry>& icons) {
  // Each family answers for the paths it knows; the first answer wins.
  if (auto svg = drawAlbumPicture(picture, icons)) return *svg;
  if (auto svg = drawFigurePicture(picture)) return *svg;
  if (auto svg = drawIconPicture(picture, icons)) return *svg;
  if (auto svg = drawRoulettePicture(picture)) return *svg;
  if (auto svg = drawScenePicture(picture)) return *svg;
  if (auto svg = drawStoryPicture(picture)) return *svg;
  if (auto svg = drawUiPicture(picture)) return *svg;
  if (auto svg = drawShopPicture(picture)) return *svg;
  if (auto svg = drawReviewPicture(picture)) return *svg;
  throw std::runtime_error("no drawing code makes " + picture.path);
}

}  // namespace artgen
