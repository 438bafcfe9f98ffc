#include "contact_sheet.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Writing the test as i + 2 < size avoids subtracting from an unsigned size, which would wrap
  // round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char matter where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and spoil the other bits of v.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i < bytes.size()) {
    // One left-over byte becomes two characters and "==", two become three characters and "=", so
    // the length stays a multiple of four.
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("contact sheet: " + file + " has not been built");
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int contactSheetWidth() { return kSheetColumns * kSheetCellWidth + 40; }

// Rows are rounded up: 30 pictures need (30 + 7) / 8 = 4 rows, giving a height of 80 + 4 * 240 =
// 1040.
int contactSheetHeight(int perPage) {
  const int rows = (perPage + kSheetColumns - 1) / kSheetColumns;
  return 80 + rows * kSheetCellHeight;
}

std::vector<std::string> contactSheetPages(const std::vector<Picture>& pictures, const std::string& resources,
                                           int perPage) {
  if (perPage <= 0) throw std::runtime_error("contact sheet: pictures per page must be positive");
  std::vector<std::string> pages;
  const int count = static_cast<int>(pictures.size());
  // Rounds up as well, so 50 pictures at 24 a page make 3 pages, and an empty list makes none. The
  // last page keeps the full height even when it is partly filled.
  const int pageCount = (count + perPage - 1) / perPage;
  for (int page = 0; page < pageCount; ++page) {
    Svg svg(contactSheetWidth(), contactSheetHeight(perPage));
    svg.def(
        "<pattern id=\"checker\" width=\"16\" height=\"16\" patternUnits=\"userSpaceOnUse\"><rect width=\"16\" "
        "height=\"16\" fill=\"#f4eee8\"/><rect width=\"8\" height=\"8\" fill=\"#e6ddd5\"/><rect x=\"8\" y=\"8\" "
        "width=\"8\" height=\"8\" fill=\"#e6ddd5\"/></pattern>");
    svg.add(rect(0, 0, svg.width(), svg.height(), 0, {"#fbf6f0"}));
    svg.add(inkText(20, 50,
                    "Velmora pictures, page " + std::to_string(page + 1) + " of " + std::to_string(pageCount) + " (" +
                        std::to_string(count) + " in all)",
                    28, "start"));
    for (int k = 0; k < perPage; ++k) {
      const int index = page * perPage + k;
      if (index >= count) break;
      const Picture& picture = pictures[static_cast<size_t>(index)];
      const double cellX = 20 + (k % kSheetColumns) * kSheetCellWidth;
      const double cellY = 80 + (k / kSheetColumns) * kSheetCellHeight;
      const double box = 180;
      // Fits the picture into the box without distortion and enlarges it at most twice: 440 x 900
      // is scaled by 0.2 to 88 x 180, while 40 x 40 stops at 80 x 80.
      const double scale = std::min({box / picture.width, box / picture.height, 2.0});
      const double w = picture.width * scale, h = picture.height * scale;
      const double x = cellX + 10 + (box - w) / 2, y = cellY + 4 + (box - h) / 2;
      svg.add(rect(cellX + 10, cellY + 4, box, box, 6, {"url(#checker)"}));
      const bool jpeg = picture.path.size() > 4 && picture.path.substr(picture.path.size() - 4) == ".jpg";
      svg.add("<image x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
              "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/" + (jpeg ? "jpeg" : "png") + ";base64," +
              base64(readFile(resources + "/" + picture.path)) + "\"/>");
      std::string name = picture.path;
      if (name.rfind("Images/", 0) == 0) name = name.substr(7);
      TextStyle style;
      // Longer paths get smaller type so that they fit the cell's width.
      style.size = name.size() > 26 ? 10.5 : 13;
      style.weight = "normal";
      style.fill = colour::ink;
      svg.add(text(cellX + 100, cellY + 204, name, style));
      style.fill = "#9a8a90";
      svg.add(text(cellX + 100, cellY + 222, std::to_string(picture.width) + " x " + std::to_string(picture.height),
                   style));
    }
    pages.push_back(svg.str());
  }
  return pages;
}

namespace {

constexpr int kLapColumns = 8, kLapCellWidth = 330, kLapCellHeight = 610;

// A picture of the resource folder drawn with its top-left corner at (x, y), at its own size.
std::string placed(const std::map<std::string, const Picture*>& sizes, const std::string& resources,
                   const std::string& path, double cx, double cy, double anchorX = 0.5, double anchorY = 0.5) {
  auto it = sizes.find(path);
  if (it == sizes.end()) throw std::runtime_error("lap sheet: " + path + " is not in the picture list");
  const Picture& p = *it->second;
  const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
  return "<image x=\"" + num(cx - p.width * anchorX) + "\" y=\"" + num(cy - p.height * anchorY) + "\" width=\"" +
         num(p.width) + "\" height=\"" + num(p.height) + "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/" +
         (jpeg ? "jpeg" : "png") + ";base64," + base64(readFile(resources + "/" + path)) + "\"/>";
}

std::string pictureNumber(const nlohmann::json& v, const std::string& fallback) {
  if (v.is_null()) return fallback;
  if (v.is_number()) return std::to_string(v.get<int>());
  return v.get<std::string>();
}

// Splits a line into rows of at most `width` characters (UTF-8), as a rough stand-in for the box.
std::vector<std::string> rows(const std::string& text, size_t width) {
  std::vector<std::string> out(1);
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    if (count == width) out.emplace_back(), count = 0;
    out.back() += text.substr(i, n);
    i += n, ++count;
  }
  return out;
}

}  // namespace

int lapSheetWidth() { return kLapColumns * kLapCellWidth + 40; }
int lapSheetHeight(int perPage) { return 80 + (perPage + kLapColumns - 1) / kLapColumns * kLapCellHeight; }

std::vector<std::string> lapSheetPages(const std::vector<Picture>& pictures, const std::string& resources,
                                       const std::string& scenes, const std::string& lines, int perPage) {
  if (perPage <= 0) throw std::runtime_error("lap sheet: screens per page must be positive");
  std::map<std::string, const Picture*> sizes;
  for (const Picture& p : pictures) sizes[p.path] = &p;
  const nlohmann::json described = nlohmann::json::parse(readFile(scenes));
  std::map<int, nlohmann::json> rowsById;
  for (const nlohmann::json& row : nlohmann::json::parse(readFile(lines))) rowsById[row[0].get<int>()] = row;

  std::vector<std::pair<std::string, std::string>> screens;  // caption, the screen's SVG at full size
  for (int stage = 1; stage <= 16; ++stage) {
    std::string screen = placed(sizes, resources, "Images/play/bg1.jpg", 0, 0, 0, 0);
    screen += placed(sizes, resources, "Images/avatar/" + std::to_string(stage) + ".png", 320, 1136 - 80, 0.5, 1);
    screen += placed(sizes, resources, "Images/play/evolution/change.png", 320, 1136 - 370);
    screens.emplace_back("level-up, growth stage " + std::to_string(stage), screen);
  }
  TextStyle line;
  line.size = 28;
  line.fill = "#ffffff";
  line.anchor = "start";
  for (const nlohmann::json& d : described.at("lines")) {
    const int id = d.at("line").get<int>();
    const nlohmann::json& row = rowsById.at(id);
    std::string screen = rect(0, 0, 640, 1136, 0, {"#000000"});
    const std::string bg = pictureNumber(row[4], "1"), person = pictureNumber(row[5], "1"), overlay = pictureNumber(row[7], "1");
    if (!bg.empty()) screen += placed(sizes, resources, "Images/charge/bg/" + bg + ".jpg", 320, 568);
    if (!person.empty()) screen += placed(sizes, resources, "Images/story/person/" + person + ".png", 320, 568);
    if (!overlay.empty()) screen += placed(sizes, resources, "Images/story/popup/" + overlay + ".png", 320, 350);
    screen += placed(sizes, resources, "Images/story/popup.png", 320, 1136 - 120, 0.5, 1);
    double y = 1136 - 120 - sizes.at("Images/story/popup.png")->height + 70;
    for (const std::string& r : rows(row[3].get<std::string>(), 18)) screen += text(50, y, r, line), y += 38;
    screens.emplace_back("line " + std::to_string(id), screen);
  }

  std::vector<std::string> pages;
  const int count = static_cast<int>(screens.size()), pageCount = (count + perPage - 1) / perPage;
  for (int page = 0; page < pageCount; ++page) {
    Svg svg(lapSheetWidth(), lapSheetHeight(perPage));
    svg.add(rect(0, 0, svg.width(), svg.height(), 0, {"#fbf6f0"}));
    svg.add(inkText(20, 50, "Velmora lap, page " + std::to_string(page + 1) + " of " + std::to_string(pageCount), 28, "start"));
    for (int k = 0; k < perPage && page * perPage + k < count; ++k) {
      const auto& [caption, screen] = screens[static_cast<size_t>(page * perPage + k)];
      const double x = 20 + (k % kLapColumns) * kLapCellWidth, y = 80 + (k / kLapColumns) * kLapCellHeight;
      svg.add(group("<svg width=\"640\" height=\"1136\" overflow=\"hidden\">" + screen + "</svg>",
                    "translate(" + num(x) + " " + num(y) + ") scale(0.5)"));
      svg.add(inkText(x + 160, y + 590, caption, 16));
    }
    pages.push_back(svg.str());
  }
  return pages;
}

}  // namespace artgen
