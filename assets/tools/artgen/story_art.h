/*
 * Declares the call that draws story pictures, giving nullopt for other paths.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawStoryPicture(const Picture& picture);

}  // namespace artgen
