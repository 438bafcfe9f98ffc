#pragma once
// A baseline JPEG of one flat colour. The headless backend does not rasterise, yet a capture
// must leave a real picture of the right size that other programs can open.

#include <string>

#include "velmora/engine/geometry.h"

namespace velmora::engine {

std::string solidJpeg(int width, int height, Color color);

}  // namespace velmora::engine
