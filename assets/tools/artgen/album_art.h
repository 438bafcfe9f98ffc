#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

/// The album's growth cell portraits, made from the growth pictures themselves.
std::optional<std::string> drawAlbumPicture(const Picture& picture, const std::vector<IconEntry>& icons);

}  // namespace artgen
