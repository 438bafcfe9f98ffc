/*
 * Declares the roulette pictures' entry point; paths outside their folder give nullopt.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawRoulettePicture(const Picture& picture);

}  // namespace artgen
