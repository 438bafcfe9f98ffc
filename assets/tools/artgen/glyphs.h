// Small pictograms used inside buttons and plates (house, flask, book, camera…), drawn in a box from
// -50 to 50 around the origin so callers place and scale them with a transform.
#pragma once

#include <string>

namespace artgen {

/// One of: house, flask, book, gift, bag, camera, wheel, clock, heart, star, arrowUp, dvd.
std::string glyph(const std::string& name, const std::string& fill);

/// The glyph centred at (x, y) scaled to `size` pixels.
std::string glyphAt(const std::string& name, double x, double y, double size, const std::string& fill);

}  // namespace artgen
