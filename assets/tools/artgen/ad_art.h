#pragma once

#include <optional>
#include <string>

#include "catalogue.h"

namespace artgen {

/// The pictures of the server's ad pages ("Ads/…"): key art of our three games, as a square icon
/// and a wide banner each.
std::optional<std::string> drawAdPicture(const Picture& picture);

}  // namespace artgen
