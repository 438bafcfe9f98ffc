#include "game/module/sceneflow.h"

#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"

#include <velmora/engine/scene.h>

namespace velmora::game {

namespace {

// The engine scene object owns the module that handles its events.
class ControlledScene : public engine::Scene {
 public:
  ControlledScene(const std::string& name, std::unique_ptr<SceneController> controller)
      : engine::Scene(name), controller_(std::move(controller)) {
    controller_->scene = this;
    SceneController* module = controller_.get();
    setListener([module](const engine::SceneEvent& event) {
      switch (event.type) {
        case engine::SceneEventType::create: module->create(event); break;
        case engine::SceneEventType::willEnter: module->willEnter(event); break;
        case engine::SceneEventType::enter: module->enter(event); break;
        case engine::SceneEventType::exit: module->exit(event); break;
        case engine::SceneEventType::didExit: module->didExit(event); break;
        case engine::SceneEventType::destroy: module->destroy(event); break;
        case engine::SceneEventType::overlayBegan: module->overlayBegan(event); break;
        case engine::SceneEventType::overlayEnded: module->overlayEnded(event); break;
      }
    });
  }

 private:
  std::unique_ptr<SceneController> controller_;
};

engine::SceneOptions engineOptions(const SceneFlowOptions& options) {
  engine::SceneOptions out;
  out.params = engine::Json::parse(json::encode(options.params.is_null() ? Json() : options.params));
  out.time = options.time;
  return out;
}

}  // namespace

SceneFlow& sceneflow() { return package::loaded<SceneFlow>(); }

void SceneFlow::registerScene(const std::string& name, SceneControllerFactory factory) {
  scenes().registerScene(name, [factory](const std::string& sceneName) -> std::shared_ptr<engine::Scene> {
    return std::make_shared<ControlledScene>(sceneName, factory());
  });
}

bool SceneFlow::isRegistered(const std::string& name) const { return scenes().isRegistered(name); }

void SceneFlow::purgeAll() {
  Ads& mediation = ads();
  // The hidden set goes first: a house ad taken down here announces "closed", and the mediation
  // would put the ads it hid back on the next screen.
  mediation.destroy();
  std::vector<std::string> showing;
  for (auto it = mediation.showing_ads.begin(); it != mediation.showing_ads.end(); ++it) showing.push_back(it.key());
  for (const std::string& slot : showing) mediation.remove(slot);
  mediation.destroy();
  scenes().removeHidden();
}

void SceneFlow::gotoScene(const std::string& name, SceneFlowOptions options) {
  if (!isRegistered(name)) {
    missing_.push_back(name);
    // Screens of later builds are reached by name; until they exist the change is only noted.
    print::notice("sceneflow: no module for scene " + name + " in this build; staying on " +
                  scenes().currentSceneName());
    return;
  }
  purgeAll();
  analytics().logEvent(name);
  scenes().gotoScene(name, engineOptions(options));
}

void SceneFlow::showOverlay(const std::string& name, SceneFlowOptions options) {
  if (!isRegistered(name)) {
    missing_.push_back(name);
    print::notice("sceneflow: no module for overlay " + name + " in this build");
    return;
  }
  analytics().logEvent(name);
  scenes().showOverlay(name, engineOptions(options));
}

void SceneFlow::hideOverlay() { scenes().hideOverlay(); }
void SceneFlow::reloadScene() { scenes().reloadScene(); }
std::string SceneFlow::getSceneName(const std::string& which) const { return scenes().getSceneName(which); }
std::string SceneFlow::getPrevious() const { return scenes().previousSceneName(); }
std::string SceneFlow::getCurrentSceneName() const { return scenes().currentSceneName(); }
std::string SceneFlow::overlayName() const { return scenes().overlayName(); }

}  // namespace velmora::game
