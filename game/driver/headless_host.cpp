#include "game/driver/headless_host.h"

#include <system_error>

namespace velmora::game {

HeadlessHost::HeadlessHost(const HeadlessOptions& options) {
  engine::HeadlessConfig config;
  config.platform.device = options.device;
  config.platform.randomSeed = options.seed;
  config.wallClock = options.wallClock;
  headless_ = std::make_unique<engine::Headless>(config);
  std::filesystem::path temporary = options.temporary;
  if (temporary.empty()) temporary = options.documents.parent_path() / (options.documents.filename().string() + ".tmp");
  std::error_code ignored;
  std::filesystem::create_directories(options.documents, ignored);
  std::filesystem::create_directories(temporary, ignored);
  engine::Storage& storage = headless_->platform().storage();
  storage.setRoot(engine::BaseDir::documents, options.documents);
  storage.setRoot(engine::BaseDir::temporary, temporary);
  storage.setRoot(engine::BaseDir::resource, options.resources);
  boot(headless_->platform(), options.boot);
}

HeadlessHost::~HeadlessHost() {
  shutdown();
  headless_.reset();
}

}  // namespace velmora::game
