// The story scene (Controller.screen): every launch passes through it. On entering it plays a due
// prologue or epilogue, the episode it was sent to play (from a full meter or the album), or goes
// straight on to the home screen; when an episode ends it decides where to go, and the tap on the
// lap-end picture finishes the lap with its clear reward and restarts the run.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"
#include "game/module/sceneflow.h"

namespace velmora::game {

class StoryScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.screen";

  StoryScene();
  void willEnter(const engine::SceneEvent& event) override;
  void enter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;
  /// An episode replayed from the album ends on the back key, back on the album's story tab with
  /// nothing recorded; the other stories keep the key for the question before quitting.
  bool back() override;

  /// Entry parameters; null when entered without.
  Json params;
  bool prologue = false;
  bool epilogue = false;

 private:
  void decide();
  void viewEvent(const Event& event);
  void episodeEnded();
  void finishLap();
  bool hasParams() const { return params.is_object() && !params.empty(); }
  bool replaying() const;
  void backToAlbum();

  Listener recordListener_;
  Listener viewListener_;
  bool deciding_ = false;
  bool reloading_ = false;
};

}  // namespace velmora::game
