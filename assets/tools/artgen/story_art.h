#pragma once

#include <optional>

#include "figure.h"
#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawStoryPicture(const Picture& picture);

/// The story cast for the scenes drawn from descriptions: 糖婆婆, 许晴, 阿珂, 小周 and the player
/// ("你", from behind), standing full length at a scene's size, or in a portrait's framing.
Look castFigureLook(const std::string& who);
Look castPortraitLook(const std::string& who);
/// The ginger cat 团子 sitting, his bottom at `ground`.
std::string castCat(double cx, double ground, double scale);

}  // namespace artgen
