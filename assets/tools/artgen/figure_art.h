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

/// Where the growth picture of a stage (440 × 900) puts her soles: the floor line, or the top of the
/// side table a young stage stands on so that her face and feet stay clear of the home panels.
double avatarGround(int stage);
/// Her look in the growth picture of a stage: the stage's look at the height that picture gives her.
Look avatarLook(int stage);

}  // namespace artgen
