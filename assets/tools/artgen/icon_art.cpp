#include "icon_art.h"

namespace artgen {

std::optional<std::string> drawIconPicture(const Picture& /*picture*/, const std::vector<IconSpec>& /*icons*/) { return std::nullopt; }

}  // namespace artgen
