// The review prompt's picture, which velmora-server carries inside and serves at
// assets/review_popup.jpg: 小蔓 asking for a five-star review, with the store button's band 80 above
// the bottom edge where the prompt lays its invisible store area.
#pragma once

#include <optional>
#include <string>

#include "catalogue.h"

namespace artgen {

std::optional<std::string> drawReviewPicture(const Picture& picture);

}  // namespace artgen
