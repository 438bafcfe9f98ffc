#include "scene_art.h"

namespace artgen {

std::optional<std::string> drawScenePicture(const Picture& /*picture*/) { return std::nullopt; }

}  // namespace artgen
