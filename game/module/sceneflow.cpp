/*
 * Connects named scene modules to the engine's scenes and decides what the back key does.
 * Registering a name stores a factory; when the engine asks for that scene, a ControlledScene is
 * built that owns the module and forwards lifecycle events to it. While it lives, the module is
 * also listed by name in a shared map, which the back key uses to find the module of the overlay
 * or current scene. Scene changes clear the ads and hidden scenes before the engine switches,
 * while overlays leave both in place.
 */
#include "game/module/sceneflow.h"

#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/platform.h>
#include <velmora/engine/scene.h>

#include <map>

namespace velmora::game {

namespace {

// The modules of the scenes that exist now, by scene name (the back key asks them).
std::map<std::string, SceneController*>& liveControllers() {
  static std::map<std::string, SceneController*> live;
  return live;
}

// The engine scene object owns the module that handles its events.
class ControlledScene : public engine::Scene {
 public:
  ControlledScene(const std::string& name, std::unique_ptr<SceneController> controller)
      : engine::Scene(name), controller_(std::move(controller)) {
    controller_->scene = this;
    liveControllers()[name] = controller_.get();
    // The listener captures the module's bare pointer, which stays valid while the scene lives
    // because controller_ owns the module.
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
  ~ControlledScene() {
    auto it = liveControllers().find(name());
    // A newer scene of the same name may already have replaced the entry. Comparing pointers keeps
    // the old scene's destruction from unlisting the new module.
    if (it != liveControllers().end() && it->second == controller_.get()) liveControllers().erase(it);
  }
  ControlledScene(const ControlledScene&) = delete;
  ControlledScene& operator=(const ControlledScene&) = delete;

 private:
  std::unique_ptr<SceneController> controller_;
};

engine::SceneOptions engineOptions(const SceneFlowOptions& options) {
  engine::SceneOptions out;
  // The parameters pass through JSON text, so the engine gets its own value, separate from the
  // caller's.
  out.params = engine::Json::parse(json::encode(options.params.is_null() ? Json() : options.params));
  out.time = options.time;
  return out;
}

}  // namespace

SceneFlow& sceneflow() { return package::loaded<SceneFlow>(); }

SceneFlow::SceneFlow() {
  if (hasPlatform()) platform().setBackHandler([this] { return back(); });
}

SceneFlow::~SceneFlow() {
  // The handler captures this object, so it is replaced with an empty one before the object goes.
  if (hasPlatform()) platform().setBackHandler({});
}

// The entry refers to the popup weakly, so joining the back key does not keep a popup alive.
// Handles count up from 1, which lets a caller use 0 for none.
BackHandle SceneFlow::pushBack(const engine::DisplayObjectPtr& popup, std::function<void()> close) {
  BackHandle handle = nextBack_++;
  backStack_.push_back(BackEntry{handle, popup, std::move(close)});
  return handle;
}

// A handle whose entry has already left the stack is ignored, so a popup may call this after the
// back key closed it.
void SceneFlow::popBack(BackHandle handle) {
  std::erase_if(backStack_, [handle](const BackEntry& entry) { return entry.handle == handle; });
}

SceneController* SceneFlow::controllerOf(const std::string& sceneName) const {
  if (sceneName.empty()) return nullptr;
  auto it = liveControllers().find(sceneName);
  return it == liveControllers().end() ? nullptr : it->second;
}

// Tries popups, overlay, scene and quit question in that order, stopping at the first that takes
// the key. Each way out returns true, so the key is taken even when nothing closes.
bool SceneFlow::back() {
  // The topmost popup still on screen; popups gone from the screen leave the stack.
  while (!backStack_.empty()) {
    BackEntry entry = backStack_.back();
    std::shared_ptr<engine::DisplayObject> popup = entry.popup.lock();
    // With A below B and B hidden, B is dropped and A closes. A popup that is merely hidden at
    // this moment loses its place too, and must join again.
    if (!popup || !popup->isVisibleInTree()) {
      backStack_.pop_back();
      continue;
    }
    // The entry is a copy and leaves the stack before close runs, so close may itself push or pop
    // entries without disturbing this one.
    backStack_.pop_back();
    entry.close();
    return true;
  }
  if (const std::string& overlay = scenes().overlayName(); !overlay.empty()) {
    SceneController* controller = controllerOf(overlay);
    if (!controller || !controller->back()) hideOverlay();
    return true;
  }
  if (SceneController* controller = controllerOf(scenes().currentSceneName()); controller && controller->back()) {
    return true;
  }
  // A second press while the question is open is swallowed instead of stacking another alert. The
  // flag is lifted when the alert completes, whatever the answer.
  if (askingToQuit_) return true;
  askingToQuit_ = true;
  // Every change is on disk as it happens: leaving needs nothing but the player's word.
  alerts().showAlert(engine::AlertDef{.title = "",
                                      .message = "要退出游戏吗？",
                                      .buttons = {"退出", "取消"},
                                      .onComplete = [this](const engine::AlertEvent& event) {
                                        askingToQuit_ = false;
                                        if (event.action == engine::AlertAction::clicked && event.index == 1) {
                                          platform().requestExit();
                                        }
                                      }});
  return true;
}

// The factory does not run here but each time the engine builds the scene, so a rebuilt scene
// starts with a fresh module.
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
  // The slot names are copied first because remove erases from showing_ads, which would upset a
  // loop running over it.
  std::vector<std::string> showing;
  for (auto it = mediation.showing_ads.begin(); it != mediation.showing_ads.end(); ++it) showing.push_back(it.key());
  for (const std::string& slot : showing) mediation.remove(slot);
  // Taking ads down can raise events that park others in the hidden set, so it is emptied again.
  mediation.destroy();
  scenes().removeHidden();
}

void SceneFlow::gotoScene(const std::string& name, SceneFlowOptions options) {
  // The name is checked before anything is torn down, so an unknown one leaves the ads and the
  // current scene as they were. It is added to missing_ on each request, repeats included.
  if (!isRegistered(name)) {
    missing_.push_back(name);
    // Screens of later builds are reached by name; until they exist the change is only noted.
    VPRINT("sceneflow: no module for scene " + name + " in this build; staying on " + scenes().currentSceneName());
    return;
  }
  purgeAll();
  analytics().logEvent(name);
  scenes().gotoScene(name, engineOptions(options));
}

void SceneFlow::showOverlay(const std::string& name, SceneFlowOptions options) {
  if (!isRegistered(name)) {
    missing_.push_back(name);
    VPRINT("sceneflow: no module for overlay " + name + " in this build");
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
