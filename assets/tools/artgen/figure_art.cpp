#include "figure_art.h"

namespace artgen {

std::optional<std::string> drawFigurePicture(const Picture& /*picture*/) { return std::nullopt; }

}  // namespace artgen
