// A picture placed by an anchor point of its own (its centre, its bottom centre …) rather than by
// its top-left corner as the image loader places it. A picture that cannot be loaded is the
// loader's empty group, put at the same point.
#pragma once

#include <velmora/engine/display.h>

#include <string>

namespace velmora::game {

/// `path` is under the resource folder as given (callers add ImgDir).
engine::DisplayObjectPtr newAnchoredImage(const engine::GroupPtr& parent, const std::string& path, double anchorX,
                                          double anchorY, double x, double y);
/// The common case: centred on (x, y).
engine::DisplayObjectPtr newCentredImage(const engine::GroupPtr& parent, const std::string& path, double x, double y);

}  // namespace velmora::game
