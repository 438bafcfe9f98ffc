// The image loader (Module.display.display) every picture of the game passes through. A path
// starting with "http://" is a remote picture cached in the temporary folder under the URL's last
// component; "local://" is stripped and the rest read from the given folder; anything else is read
// as it is. Pictures are placed by their top-left corner.
#pragma once

#include "game/module/library.h"

#include <velmora/engine/display.h>

#include <functional>
#include <string>

namespace velmora::game {

struct ImageOptions {
  engine::GroupPtr group;  ///< parent; the stage when null
  std::string image;
  BaseFolder dir = BaseFolder::Resource;
  double x = 0;
  double y = 0;
  /// Called once, 1 ms after the picture is in place.
  std::function<void()> onComplete;
};

/// The picture, or for a remote picture not cached yet an empty placeholder group that receives it
/// when the download completes. A local picture that cannot be loaded gives an empty group named
/// after the path (and a developer log line), so callers never hold nothing.
engine::DisplayObjectPtr newImage(const ImageOptions& options);
/// The positional form: [parent], path, [folder], [x, y].
engine::DisplayObjectPtr newImage(const engine::GroupPtr& parent, const std::string& path,
                                  BaseFolder dir = BaseFolder::Resource, double x = 0, double y = 0);

}  // namespace velmora::game
