/*
 * Holds the single configuration; a reset overwrites it in place, so references stay valid.
 */
#include "game/module/main_config.h"

namespace velmora::game {

MainConfig& mainConfig() {
  static MainConfig config;
  return config;
}

void resetMainConfig() { mainConfig() = MainConfig{}; }

}  // namespace velmora::game
