#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "figure.h"

namespace artgen {

std::optional<std::string> drawFigurePicture(const Picture& picture);

/// The charge screen's helper (小周, the delivery boy) and the player's own figure, for the story cast.
Look deliveryBoyLook();
Look playerFigureLook();

}  // namespace artgen
