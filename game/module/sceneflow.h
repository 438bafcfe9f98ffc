// The scene-manager wrapper (global `sceneflow`): screens change only through here. A scene change
// first takes down every ad and forgets the hidden ones, purges the scenes not on screen and logs
// an analytics event named after the target; showing an overlay logs its event and leaves the ads.
//
// A scene module is a SceneController registered under its module path; the wrapper builds it the
// first time the scene is visited and routes the engine's lifecycle events to it.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/scene.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora::game {

/// Base of every scene and overlay module; all handlers do nothing unless overridden.
class SceneController {
 public:
  virtual ~SceneController() = default;
  virtual void create(const engine::SceneEvent&) {}
  virtual void willEnter(const engine::SceneEvent&) {}
  virtual void enter(const engine::SceneEvent&) {}
  virtual void exit(const engine::SceneEvent&) {}
  virtual void didExit(const engine::SceneEvent&) {}
  virtual void destroy(const engine::SceneEvent&) {}
  virtual void overlayBegan(const engine::SceneEvent&) {}
  virtual void overlayEnded(const engine::SceneEvent&) {}

  /// The engine scene this module drives (its view is the scene group).
  engine::Scene* scene = nullptr;
};

using SceneControllerFactory = std::function<std::unique_ptr<SceneController>()>;

struct SceneFlowOptions {
  Json params;  ///< null: no parameters
  int time = 0;
};

class SceneFlow {
 public:
  /// Registers a scene module under its module path ("Controller.start").
  void registerScene(const std::string& name, SceneControllerFactory factory);
  template <class Controller>
  void registerScene(const std::string& name) {
    registerScene(name, [] { return std::make_unique<Controller>(); });
  }
  bool isRegistered(const std::string& name) const;

  void purgeAll();
  /// A name no module was registered for is logged and ignored (a screen of a later build).
  void gotoScene(const std::string& name, SceneFlowOptions options = {});
  void showOverlay(const std::string& name, SceneFlowOptions options = {});
  void hideOverlay();
  void reloadScene();
  std::string getSceneName(const std::string& which = "current") const;
  std::string getPrevious() const;
  std::string getCurrentSceneName() const;
  std::string overlayName() const;

  /// Scene changes asked for a scene no module exists for yet.
  const std::vector<std::string>& missingScenes() const { return missing_; }

 private:
  std::vector<std::string> missing_;
};

SceneFlow& sceneflow();

}  // namespace velmora::game
