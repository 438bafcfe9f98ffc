// The scene-manager wrapper (global `sceneflow`): screens change only through here. A scene change
// first takes down every ad and forgets the hidden ones, purges the scenes not on screen and logs
// an analytics event named after the target; showing an overlay logs its event and leaves the ads.
//
// A scene module is a SceneController registered under its module path; the wrapper builds it the
// first time the scene is visited and routes the engine's lifecycle events to it.
//
// The back key (Escape, the phone's back key) goes, in this order, to the front alert (as its last
// button, in the engine), to the topmost popup that joined with `pushBack`, to the overlay
// (`SceneController::back`, by default closing it), to the scene (`back`), and with nothing open
// asks "要退出游戏吗？" ("退出" / "取消") before closing the app.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/scene.h>

#include <cstdint>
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
  /// The back key reached this scene or overlay (no popup in front of it took it); true when it
  /// was handled. An overlay that does not override it is closed, as its close control would; a
  /// scene that does not leaves it to the quit question.
  virtual bool back() { return false; }

  /// The engine scene this module drives (its view is the scene group).
  engine::Scene* scene = nullptr;
};

using SceneControllerFactory = std::function<std::unique_ptr<SceneController>()>;
using BackHandle = std::uint64_t;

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

  SceneFlow();
  ~SceneFlow();
  /// A popup with a close or back control joins the back key in one line: while `popup` is on
  /// screen (on the stage and visible) the back key runs `close`; the most recent popup goes
  /// first. A popup that is removed leaves by itself; `popBack` takes one out at once.
  BackHandle pushBack(const engine::DisplayObjectPtr& popup, std::function<void()> close);
  void popBack(BackHandle handle);
  /// The back key after the alerts (the platform calls it): true when something took it.
  bool back();
  /// The quit question is on screen.
  bool askingToQuit() const { return askingToQuit_; }

 private:
  SceneController* controllerOf(const std::string& sceneName) const;
  struct BackEntry {
    BackHandle handle;
    std::weak_ptr<engine::DisplayObject> popup;
    std::function<void()> close;
  };
  std::vector<std::string> missing_;
  std::vector<BackEntry> backStack_;
  BackHandle nextBack_ = 1;
  bool askingToQuit_ = false;
};

SceneFlow& sceneflow();

}  // namespace velmora::game
