#include "story_art.h"

namespace artgen {

std::optional<std::string> drawStoryPicture(const Picture& /*picture*/) { return std::nullopt; }

}  // namespace artgen
