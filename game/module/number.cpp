/*
 * Turns a value into a row of digit pictures. The constructor and text() share one path:
 * digitPictures() makes a file name from each character, then layoutRow() places those pictures in
 * a fresh inner group. The outer group holds the position, so replacing the inner row never moves
 * the number.
 */
#include "game/module/number.h"

#include "game/module/display.h"
#include "game/module/platform.h"

namespace velmora::game {

engine::GroupPtr layoutRow(const engine::GroupPtr& parent, const std::vector<std::string>& pictures, double gap) {
  engine::GroupPtr row = display().newGroup(parent);
  double pen = 0;
  double height = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    engine::DisplayObjectPtr picture = newImage(row, pictures[i], BaseFolder::Resource, pen, 0);
    pen += picture->width + gap;
    height = std::max(height, picture->height);
  }
  // The loop leaves one gap too many after the last picture. Three pictures 20 wide with gap 2
  // leave pen at 66, so the width is 64 and the row starts at -32.
  double width = pictures.empty() ? 0 : pen - gap;
  row->x = -width / 2;
  row->y = -height / 2;
  return row;
}

namespace {
// A value that toNumber() cannot read is drawn as 0.
std::vector<std::string> digitPictures(const std::string& folder, const Json& value) {
  std::optional<Json> number = toNumber(value);
  std::string digits = toText(number ? *number : Json(0));
  std::vector<std::string> pictures;
  for (char c : digits) pictures.push_back(folder + "/" + std::string(1, c) + ".png");
  return pictures;
}
}  // namespace

DigitNumber::DigitNumber(const engine::GroupPtr& parent, const Json& value, std::string folder, double x, double y)
    : folder_(std::move(folder)) {
  group = display().newGroup(parent);
  group->x = x;
  group->y = y;
  row = layoutRow(group, digitPictures(folder_, value), 2);
}

void DigitNumber::text(const Json& value) {
  if (row) row->removeSelf();
  row = layoutRow(group, digitPictures(folder_, value), 2);
}

std::shared_ptr<DigitNumber> newNumberImage(const engine::GroupPtr& parent, const Json& value,
                                            const std::string& folder, double x, double y) {
  return std::make_shared<DigitNumber>(parent, value, folder, x, y);
}

}  // namespace velmora::game
