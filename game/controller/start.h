// The start scene (Controller.start): shows the launch picture, prepares the "deal" folder, the
// player record and the meter, runs the daily share check, and registers or initialises the player
// with the game server. When the session answers it hides the busy modal, runs the director's
// session set-up, settles leftover deal tokens, sets the meter limit of the stage and goes on to
// "Controller.screen", once.
#pragma once

#include "game/module/object.h"
#include "game/module/sceneflow.h"

namespace velmora::game {

class StartScene : public SceneController {
 public:
  static constexpr const char* name = "Controller.start";

  StartScene();
  void willEnter(const engine::SceneEvent& event) override;
  void exit(const engine::SceneEvent& event) override;

  bool movedOn() const { return movedOn_; }

 private:
  void sessionReady(const Event& event);

  Listener sessionListener_;
  bool movedOn_ = false;
};

}  // namespace velmora::game
