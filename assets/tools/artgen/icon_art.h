#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawIconPicture(const Picture& picture, const std::vector<IconSpec>& icons);

}  // namespace artgen
