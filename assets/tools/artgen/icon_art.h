#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawIconPicture(const Picture& picture, const std::vector<IconEntry>& icons);

}  // namespace artgen

namespace artgen {

/// The collectible motif `name` in colour `variant`, drawn in a box from -50 to 50 around the origin
/// (the same drawings the icons carry, for story overlays that show the same objects).
std::string iconMotif(const std::string& name, const std::string& variant);

/// Definitions a motif may refer to (the rainbow gradient); add once per document.
std::string iconMotifDefs();

}  // namespace artgen
