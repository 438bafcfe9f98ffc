#include "game/driver/headless_host.h"

#include "game/driver/launch_options.h"

namespace velmora::game {

HeadlessHost::HeadlessHost(const HeadlessOptions& options) {
  engine::HeadlessConfig config;
  config.platform.device = options.device;
  config.platform.randomSeed = options.seed;
  config.wallClock = options.wallClock;
  headless_ = std::make_unique<engine::Headless>(config);
  attachFolders(headless_->platform().storage(), options.documents, options.temporary, options.resources);
  boot(headless_->platform(), options.boot);
}

HeadlessHost::~HeadlessHost() {
  shutdown();
  headless_.reset();
}

}  // namespace velmora::game
