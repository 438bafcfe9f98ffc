/*
 * Loads pictures from local folders or, for remote paths, from the temporary folder, downloading
 * first when the file is not there. A download returns a placeholder group at once, and the
 * callback later puts the picture inside it. The completion callback is deferred by a timer on
 * each route that ends with a picture in place.
 */
#include "game/module/display.h"

#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"

#include <velmora/engine/timer.h>

namespace velmora::game {

namespace {

engine::DisplayObjectPtr loadAt(const engine::GroupPtr& parent, const std::string& path, BaseFolder dir, double x,
                                double y) {
  engine::ImageDef def;
  def.parent = parent;
  def.path = path;
  def.base = baseDirOf(dir);
  std::shared_ptr<engine::Image> image = display().newImage(def);
  if (!image) {
    VPRINT("display.newImage: cannot load", path);
    engine::GroupPtr empty = display().newGroup(parent);
    empty->name = "missing:" + path;
    empty->x = x;
    empty->y = y;
    return empty;
  }
  image->anchorX = 0;
  image->anchorY = 0;
  image->x = x;
  image->y = y;
  return image;
}

// Deferring lets the caller receive the returned object before its callback runs, even when the
// picture loads at once.
void later(std::function<void()> onComplete) {
  if (!onComplete) return;
  timers().performWithDelay(1, [onComplete](const engine::TimerEvent&) { onComplete(); });
}

}  // namespace

engine::DisplayObjectPtr newImage(const ImageOptions& options) {
  const std::string& path = options.image;
  if (startsWith(path, "http://")) {
    std::string cache = basename(path);
    if (storage().exists(cache, engine::BaseDir::temporary)) {
      engine::DisplayObjectPtr picture = loadAt(options.group, cache, BaseFolder::Temporary, options.x, options.y);
      later(options.onComplete);
      return picture;
    }
    engine::GroupPtr placeholder = display().newGroup(options.group);
    placeholder->x = options.x;
    placeholder->y = options.y;
    // Weak, so a pending download does not keep a discarded placeholder alive.
    std::weak_ptr<engine::Group> weak = placeholder;
    double wantX = options.x;
    double wantY = options.y;
    auto onComplete = options.onComplete;
    checkDownload(path, [weak, cache, wantX, wantY, onComplete] {
      engine::GroupPtr holder = weak.lock();
      if (!holder || holder->isRemoved()) return;
      // Without a file the placeholder stays empty and onComplete does not run; the same holds for
      // a placeholder that was removed.
      if (!storage().exists(cache, engine::BaseDir::temporary)) return;
      // The holder already carries the position, so the picture goes to its origin.
      engine::DisplayObjectPtr picture = loadAt(holder, cache, BaseFolder::Temporary, 0, 0);
      // A caller that moved the placeholder meanwhile wants the picture centred on it.
      if (holder->x != wantX) {
        picture->anchorX = 0.5;
        picture->x = 0;
      }
      // Each axis is judged alone: a placeholder moved only vertically gets a picture centred
      // vertically, with its left edge still at the holder's x.
      if (holder->y != wantY) {
        picture->anchorY = 0.5;
        picture->y = 0;
      }
      later(onComplete);
    });
    return placeholder;
  }
  std::string local = startsWith(path, "local://") ? path.substr(8) : path;
  engine::DisplayObjectPtr picture = loadAt(options.group, local, options.dir, options.x, options.y);
  later(options.onComplete);
  return picture;
}

engine::DisplayObjectPtr newImage(const engine::GroupPtr& parent, const std::string& path, BaseFolder dir, double x,
                                  double y) {
  return newImage(ImageOptions{parent, path, dir, x, y, {}});
}

}  // namespace velmora::game
