/*
 * Lays out built pictures as thumbnails on a grid and returns one SVG document per page.
 * contactSheetPages takes the pictures in list order, reads each built file from the resource
 * folder and embeds it as a base64 data URI, so the pages need no other files to display. The two
 * size functions fix the page dimensions that the grid positions rely on.
 */
#include "contact_sheet.h"

#include <algorithm>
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

}  // namespace artgen
