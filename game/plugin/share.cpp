#include "game/plugin/share.h"

#include "game/controller/playerInfo.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/wall_clock.h>

namespace velmora::game {

Share& share() { return package::loaded<Share>(); }

int Share::check() {
  std::int64_t today = wallClock().date().yyyymmdd();
  if (today > playerInfo().integer("share_date", 0)) {
    playerInfoData()["is_share"] = 1;
    playerInfo().save();
    return 0;
  }
  return -1;
}

void Share::unavailable(const std::string& entry, const ShareOptions& options) {
  requested_.emplace_back(entry, options);
  print::notice("share: sharing is not available yet (" + entry + ", type " + options.type + ")");
}

void Share::twitter(const ShareOptions& options) { unavailable("twitter", options); }

void Share::line(const ShareOptions& options) { unavailable("line", options); }

void Share::post(const ShareOptions& options) { unavailable("post", options); }

}  // namespace velmora::game
