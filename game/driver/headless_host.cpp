/*
 * Builds the engine from the options, attaches its folders and then boots the game on it;
 * destruction undoes this in reverse order.
 */
#include "game/driver/headless_host.h"


namespace velmora::game {

HeadlessOptions HeadlessOptions::from(const LaunchOptions& launch) {
  HeadlessOptions options;
  options.boot = launch.boot;
  options.documents = launch.documents;
  options.resources = launch.resources;
  options.device = launch.device;
  if (launch.seed) options.seed = *launch.seed;
  if (launch.epoch) options.wallClock = *launch.epoch;
  return options;
}

HeadlessHost::HeadlessHost(const HeadlessOptions& options) {
  engine::HeadlessConfig config;
  config.platform.device = options.device;
  config.platform.randomSeed = options.seed;
  config.wallClock = options.wallClock;
  headless_ = std::make_unique<engine::Headless>(config);
  // Folders come before boot, because start-up already reads and writes login_num.txt.
  attachFolders(headless_->platform().storage(), options.documents, options.temporary, options.resources);
  boot(headless_->platform(), options.boot);
}

HeadlessHost::~HeadlessHost() {
  // The engine must still exist here, since shutdown unloads the packages before it detaches the
  // platform.
  shutdown();
  headless_.reset();
}

}  // namespace velmora::game
