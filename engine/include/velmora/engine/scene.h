#pragma once
/// \file
/// The scene manager: screens are scenes, shown one at a time, with at most one overlay above the
/// current scene. Scenes are registered by module-path name ("Controller.charge") with a factory
/// that builds the scene object on first use. Every change is immediate.
///
/// Order of the lifecycle events (pinned by the tests):
///   gotoScene(B) from A: [overlay hidden first, see hideOverlay]  A.exit,  B.create (only when
///     B has no view),  B.willEnter,  A.didExit,  B.enter.
///   showOverlay(O) over S: [a shown overlay is hidden first]  O.create (when no view),
///     O.willEnter,  S.overlayBegan,  O.enter.
///   hideOverlay() of O over S:  O.exit,  O.didExit,  O.destroy,  S.overlayEnded.
///   reloadScene():  S.exit,  S.didExit,  S.willEnter,  S.enter   (the view is kept).
///   removeHidden():  destroy of every scene that has a view and is not on screen.
/// A goto or overlay change requested from inside a lifecycle handler runs after the current
/// change has finished, in the order requested.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/engine/display.h"
#include "velmora/engine/json.h"

namespace velmora::engine {

enum class SceneEventType { create, willEnter, enter, exit, didExit, destroy, overlayBegan, overlayEnded };
std::string_view sceneEventName(SceneEventType type);

class Scene;

struct SceneEvent {
  SceneEventType type = SceneEventType::create;
  std::string sceneName{};    ///< the scene receiving the event
  Json params{};              ///< the params of the goto / showOverlay (null when none)
  std::string overlayName{};  ///< overlayBegan / overlayEnded: the overlay concerned
  Scene* scene = nullptr;
};

/// One scene or overlay. Its view is created before `create` and removed after `destroy`.
class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  /// The scene's display group (null while the scene has no view).
  const GroupPtr& view() const { return view_; }
  /// The single handler of every lifecycle event of this scene.
  void setListener(std::function<void(const SceneEvent&)> listener) { listener_ = std::move(listener); }
  void dispatch(const SceneEvent& event) const {
    if (listener_) listener_(event);
  }

 private:
  friend class SceneManager;
  std::string name_{};
  GroupPtr view_{};
  std::function<void(const SceneEvent&)> listener_{};
};

using SceneFactory = std::function<std::shared_ptr<Scene>(const std::string& name)>;

struct SceneOptions {
  Json params{};       ///< handed to every lifecycle event of the change
  int time = 0;      ///< accepted for symmetry with the game's options; changes are immediate
  bool isModal = false;  ///< overlays: input never reaches the scene below
};

class SceneManager {
 public:
  explicit SceneManager(Display& display);

  /// Registers a factory under a module-path name (replacing an earlier one).
  void registerScene(std::string name, SceneFactory factory);
  bool isRegistered(std::string_view name) const;

  /// Goes to a scene. Going to the current scene does nothing (use reloadScene). An unknown
  /// name is a programming error (fatal).
  void gotoScene(const std::string& name, SceneOptions options = {});
  void showOverlay(const std::string& name, SceneOptions options = {});
  /// Hides the shown overlay; nothing when there is none.
  void hideOverlay();
  /// Destroys the views of every scene not on screen; a later visit creates them afresh.
  void removeHidden();
  /// Destroys the scene's view and forgets the scene object; the factory runs again next time.
  void removeScene(const std::string& name);
  void reloadScene();
  /// Called after every change of scene (not of overlay), once the new scene has entered; the
  /// platform tells its input, so a touch begun on the old screen does not land on the new one.
  void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

  /// Names ("" when none).
  std::string getSceneName(std::string_view which = "current") const;
  const std::string& currentSceneName() const { return current_; }
  const std::string& previousSceneName() const { return previous_; }
  const std::string& overlayName() const { return overlay_; }
  /// The scene object, or nullptr when it is not loaded.
  std::shared_ptr<Scene> getScene(const std::string& name) const;
  /// Group that holds the scene views (scenes below, the overlay above).
  const GroupPtr& layer() const { return layer_; }

 private:
  std::function<void()> changed_{};
  struct Request {
    enum Kind { gotoScene, showOverlay, hideOverlay, reload, removeHidden, removeScene } kind = gotoScene;
    std::string name{};
    SceneOptions options{};
  };
  void run(Request request);
  void doGoto(const std::string& name, const SceneOptions& options);
  void doShowOverlay(const std::string& name, const SceneOptions& options);
  void doHideOverlay();
  void doReload();
  void doRemoveHidden();
  void doRemoveScene(const std::string& name);
  Scene& load(const std::string& name);
  void ensureView(Scene& scene, const Json& params);
  void destroyView(Scene& scene);
  void send(Scene& scene, SceneEventType type, const Json& params, const std::string& overlay = {});

  Display& display_;
  GroupPtr layer_{};
  std::map<std::string, SceneFactory, std::less<>> factories_{};
  std::map<std::string, std::shared_ptr<Scene>, std::less<>> scenes_{};
  std::string current_{};
  std::string previous_{};
  std::string overlay_{};
  Json currentParams_{};
  Json overlayParams_{};
  DisplayObjectPtr modalBlocker_{};
  bool busy_ = false;
  std::vector<Request> pending_{};
};

}  // namespace velmora::engine
