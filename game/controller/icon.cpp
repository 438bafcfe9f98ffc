/*
 * Draws a row of equal pictures by turning a count into that many image names for layoutRow; text
 * swaps the row and leaves the group alone.
 */
#include "game/controller/icon.h"

#include "game/module/number.h"
#include "game/module/platform.h"

namespace velmora::game {

namespace {
// 2.9 gives 2 copies; negative or non-numeric counts give none, so the cast to an unsigned size
// can't wrap.
std::vector<std::string> copies(const std::string& image, const Json& count) {
  std::optional<Json> n = toNumber(count);
  auto times = n ? static_cast<long long>(n->get<double>()) : 0LL;
  return std::vector<std::string>(static_cast<std::size_t>(std::max(0LL, times)), image);
}
}  // namespace

IconRow::IconRow(const IconRowOptions& options) : image_(options.image) {
  group = display().newGroup(options.group);
  row = layoutRow(group, copies(image_, options.num), 3);
}

void IconRow::text(const Json& count) {
  if (row) row->removeSelf();
  row = layoutRow(group, copies(image_, count), 3);
}

std::shared_ptr<IconRow> newIconImage(const IconRowOptions& options) { return std::make_shared<IconRow>(options); }

}  // namespace velmora::game
