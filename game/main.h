// The game's entry module: start-up in the game's order (build flags, global configuration and
// tables, launch counter, ad mediation with the walls listener, notifications, analytics, sharing,
// the session model, the player record, the sound bank, then the start scene) and shut-down.
#pragma once

#include "game/module/settings.h"

namespace velmora::engine {
class Platform;
}

namespace velmora::game {

struct BootOptions {
  Settings settings;
  bool isDebug = false;
  /// A fresh install's start screen offers "输入继承码" beside the normal start and waits for the
  /// player's choice.
  bool offerTransfer = false;
};

/// Runs start-up on the platform; the start scene is on screen when it returns.
void boot(engine::Platform& platform, const BootOptions& options);
/// Unloads every module (the last loaded first) and detaches from the platform.
void shutdown();

/// Registers every scene and overlay module of this build with sceneflow.
void registerScenes();

}  // namespace velmora::game
