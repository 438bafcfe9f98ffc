#include "figure_art.h"

#include "figure.h"
#include "style.h"
#include "svg.h"

namespace artgen {

namespace {

std::string avatar(int stage) {
  Svg svg(440, 900);
  svg.add(drawPerson(stageLook(stage), 220, 884));
  return svg.str();
}

}  // namespace

std::optional<std::string> drawFigurePicture(const Picture& picture) {
  if (auto n = numberAfter(picture.path, "Images/avatar/")) return avatar(*n);
  return std::nullopt;
}

}  // namespace artgen
