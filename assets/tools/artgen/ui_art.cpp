#include "ui_art.h"

#include "style.h"
#include "svg.h"

namespace artgen {

std::optional<std::string> drawUiPicture(const Picture& picture) {
  Svg svg(picture.width, picture.height);
  svg.add(plate(2, 2, picture.width - 4, picture.height - 4, 12, colour::pink, 2));
  svg.add(inkText(picture.width / 2.0, picture.height / 2.0, picture.path.substr(picture.path.rfind('/') + 1), 14));
  return svg.str();
}

}  // namespace artgen
