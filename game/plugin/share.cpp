#include "game/plugin/share.h"

#include "game/controller/playerInfo.h"
#include "game/module/package.h"
#include "game/module/platform.h"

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

}  // namespace velmora::game
