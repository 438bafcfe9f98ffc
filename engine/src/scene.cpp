#include "velmora/engine/scene.h"

#include "velmora/engine/fatal.h"

namespace velmora::engine {

std::string_view sceneEventName(SceneEventType type) {
  switch (type) {
    case SceneEventType::create: return "create";
    case SceneEventType::willEnter: return "will-enter";
    case SceneEventType::enter: return "enter";
    case SceneEventType::exit: return "exit";
    case SceneEventType::didExit: return "did-exit";
    case SceneEventType::destroy: return "destroy";
    case SceneEventType::overlayBegan: return "overlay-began";
    case SceneEventType::overlayEnded: return "overlay-ended";
  }
  return "?";
}

SceneManager::SceneManager(Display& display) : display_(display), layer_(display.newGroup()) { layer_->name = "scenes"; }

void SceneManager::registerScene(std::string name, SceneFactory factory) {
  if (!factory) fatal("registerScene: no factory for '" + name + "'");
  // Registering a name again replaces the factory, but a scene already made from the old one stays
  // in use until removeScene().
  factories_[std::move(name)] = std::move(factory);
}

bool SceneManager::isRegistered(std::string_view name) const { return factories_.find(name) != factories_.end(); }

void SceneManager::gotoScene(const std::string& name, SceneOptions options) {
  run({Request::gotoScene, name, std::move(options)});
}
void SceneManager::showOverlay(const std::string& name, SceneOptions options) {
  run({Request::showOverlay, name, std::move(options)});
}
void SceneManager::hideOverlay() { run({Request::hideOverlay, {}, {}}); }
void SceneManager::removeHidden() { run({Request::removeHidden, {}, {}}); }
void SceneManager::removeScene(const std::string& name) { run({Request::removeScene, name, {}}); }
void SceneManager::reloadScene() { run({Request::reload, {}, {}}); }

void SceneManager::run(Request request) {
  pending_.push_back(std::move(request));
  if (busy_) return;  // requested from a lifecycle handler: runs when the current change is done
  busy_ = true;
  // The destructor also runs when a handler throws. It then drops the remaining requests and
  // clears busy_, without which each later request would wait in the queue forever.
  struct Reset {
    SceneManager& m;
    ~Reset() {
      m.busy_ = false;
      m.pending_.clear();
    }
  } reset{*this};
  while (!pending_.empty()) {
    // Taken out of the queue before it runs, since handlers may append to pending_ and move its
    // elements.
    Request r = std::move(pending_.front());
    pending_.erase(pending_.begin());
    switch (r.kind) {
      case Request::gotoScene: doGoto(r.name, r.options); break;
      case Request::showOverlay: doShowOverlay(r.name, r.options); break;
      case Request::hideOverlay: doHideOverlay(); break;
      case Request::reload: doReload(); break;
      case Request::removeHidden: doRemoveHidden(); break;
      case Request::removeScene: doRemoveScene(r.name); break;
    }
  }
}

Scene& SceneManager::load(const std::string& name) {
  // The factory runs once per scene; going back to it finds the same object with its state.
  if (auto it = scenes_.find(name); it != scenes_.end()) return *it->second;
  auto f = factories_.find(name);
  if (f == factories_.end()) fatal("scene manager: no scene named '" + name + "'");
  auto scene = f->second(name);
  if (!scene) fatal("scene manager: the factory of '" + name + "' made no scene");
  return *(scenes_[name] = std::move(scene));
}

void SceneManager::send(Scene& scene, SceneEventType type, const Json& params, const std::string& overlay) {
  scene.dispatch(SceneEvent{type, scene.name(), params, overlay, &scene});
}

void SceneManager::ensureView(Scene& scene, const Json& params) {
  if (scene.view_) return;
  scene.view_ = display_.newGroup(layer_);
  scene.view_->name = scene.name();
  // Hidden while the create handler fills it, so a half-built view is not shown; the caller makes
  // it visible.
  scene.view_->isVisible = false;
  send(scene, SceneEventType::create, params);
}

void SceneManager::destroyView(Scene& scene) {
  if (!scene.view_) return;
  // Sent while the view still exists, so the handler can reach its objects. The Scene itself
  // stays, and its next showing sends create again.
  send(scene, SceneEventType::destroy, Json());
  scene.view_->removeSelf();
  scene.view_ = nullptr;
}

void SceneManager::doGoto(const std::string& name, const SceneOptions& options) {
  if (name == current_) return;
  if (!overlay_.empty()) doHideOverlay();
  Scene& next = load(name);
  std::shared_ptr<Scene> old = current_.empty() ? nullptr : getScene(current_);
  if (old) send(*old, SceneEventType::exit, options.params);
  ensureView(next, options.params);
  next.view_->isVisible = true;
  next.view_->toFront();
  previous_ = current_;
  current_ = name;
  currentParams_ = options.params;
  send(next, SceneEventType::willEnter, options.params);
  if (old && old->view_) {
    old->view_->isVisible = false;
    send(*old, SceneEventType::didExit, options.params);
  }
  send(next, SceneEventType::enter, options.params);
  if (changed_) changed_();
}

void SceneManager::doShowOverlay(const std::string& name, const SceneOptions& options) {
  if (current_.empty()) fatal("showOverlay: no scene is shown under the overlay '" + name + "'");
  if (name == current_) fatal("showOverlay: '" + name + "' is the current scene");
  // Only one overlay can be open; the old one gets its exit events and its parent overlay-ended
  // before the new one is loaded.
  if (!overlay_.empty()) doHideOverlay();
  Scene& overlay = load(name);
  std::shared_ptr<Scene> parent = getScene(current_);
  if (options.isModal) {
    // Swallows every touch and tap that misses the overlay, so the scene below stays still.
    auto blocker = display_.newRect(layer_, display_.contentWidth() / 2, display_.contentHeight() / 2,
                                    display_.contentWidth() * 4, display_.contentHeight() * 4);
    blocker->alpha = 0;
    blocker->name = "modal-blocker";
    blocker->addEventListener("touch", [](const TouchEvent&) { return true; });
    blocker->addEventListener("tap", [](const TouchEvent&) { return true; });
    modalBlocker_ = blocker;
  }
  ensureView(overlay, options.params);
  overlay.view_->isVisible = true;
  // Brought above the blocker, which was added to the same layer just before. An overlay with an
  // older view would otherwise lie under it and lose its touches.
  overlay.view_->toFront();
  overlay_ = name;
  overlayParams_ = options.params;
  send(overlay, SceneEventType::willEnter, options.params);
  if (parent) send(*parent, SceneEventType::overlayBegan, options.params, name);
  send(overlay, SceneEventType::enter, options.params);
}

void SceneManager::doHideOverlay() {
  if (overlay_.empty()) return;
  // Copies, because the members are cleared before the parent gets overlay-ended with this name
  // and these params.
  const std::string name = overlay_;
  std::shared_ptr<Scene> overlay = getScene(name);
  const Json params = overlayParams_;
  if (overlay) {
    send(*overlay, SceneEventType::exit, params);
    if (overlay->view_) overlay->view_->isVisible = false;
    send(*overlay, SceneEventType::didExit, params);
    // Unlike a scene left by gotoScene(), an overlay loses its view each time it is hidden, so
    // every showing starts with create.
    destroyView(*overlay);
  }
  if (modalBlocker_) {
    modalBlocker_->removeSelf();
    modalBlocker_ = nullptr;
  }
  // Cleared before the parent is told, so its handler already sees no overlay open.
  overlay_.clear();
  overlayParams_ = Json();
  if (auto parent = getScene(current_)) send(*parent, SceneEventType::overlayEnded, params, name);
}

void SceneManager::doReload() {
  if (current_.empty()) return;
  if (!overlay_.empty()) doHideOverlay();
  std::shared_ptr<Scene> scene = getScene(current_);
  if (!scene) return;
  // Reload replays leaving and entering with the params of the last gotoScene(). The view stays,
  // so no destroy or create is sent and only what the enter handlers set up is renewed.
  send(*scene, SceneEventType::exit, currentParams_);
  send(*scene, SceneEventType::didExit, currentParams_);
  send(*scene, SceneEventType::willEnter, currentParams_);
  send(*scene, SceneEventType::enter, currentParams_);
}

void SceneManager::doRemoveHidden() {
  for (auto& [name, scene] : scenes_) {
    // Only the views go. The Scene objects stay in the map, so the loop does not alter what it
    // walks over.
    if (name != current_ && name != overlay_) destroyView(*scene);
  }
}

void SceneManager::doRemoveScene(const std::string& name) {
  if (name == current_ || name == overlay_) return;  // on screen: leaving it is the caller's job
  auto it = scenes_.find(name);
  if (it == scenes_.end()) return;
  // Holds the scene alive through its destroy event and the erase. A later visit calls the factory
  // again.
  auto keep = it->second;
  destroyView(*keep);
  scenes_.erase(name);
}

std::string SceneManager::getSceneName(std::string_view which) const {
  if (which == "previous") return previous_;
  if (which == "overlay") return overlay_;
  // Any word other than "previous" and "overlay" means the current scene; the name is empty before
  // the first gotoScene().
  return current_;
}

// Null also for a scene that is registered but was not loaded yet, as only load() fills the map.
std::shared_ptr<Scene> SceneManager::getScene(const std::string& name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second;
}

}  // namespace velmora::engine
