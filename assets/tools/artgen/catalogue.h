// The list of pictures the game asks for (pictures.tsv) and the icon table (icons.tsv), and the
// dispatch from a picture's path to the family of drawing code that makes its SVG source.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace artgen {

struct Picture {
  std::string path;  ///< path in the resource folder, e.g. "Images/doll/3/1.png"
  int width = 0;
  int height = 0;
  std::string role;
};

struct IconEntry {
  int id = 0;
  int rarity = 1;
  std::string motif;
  std::string variant;
  std::string name;
};

/// Reads a tab-separated table, skipping blank lines and lines starting with '#'. Throws
/// std::runtime_error naming the file and line when a row is malformed.
std::vector<Picture> readPictures(const std::string& file);
std::vector<IconEntry> readIcons(const std::string& file);

/// The SVG source of one picture; throws std::runtime_error for a path no family draws.
std::string drawPicture(const Picture& picture, const std::vector<IconEntry>& icons);

/// The whole number after `prefix` in `path` (e.g. 12 for "Images/doll/12/1.png" after "Images/doll/").
std::optional<int> numberAfter(const std::string& path, const std::string& prefix);

}  // namespace artgen
