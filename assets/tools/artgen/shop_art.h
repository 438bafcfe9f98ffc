// The shop's panel, its reward card and the picture of the server's default reward offer (a can of cat food,
// the "1个猫罐头" the offer gives).
#pragma once

#include <optional>
#include <string>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawShopPicture(const Picture& picture);

}  // namespace artgen
