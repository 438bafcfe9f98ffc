// The start scene (Controller.start): shows the launch picture, prepares the "deal" folder, the
// player record and the meter, runs the daily share check, and registers or initialises the player
// with the game server. When the session answers it hides the busy modal, runs the director's
// session set-up, settles leftover deal tokens, sets the meter limit of the stage and goes on to
// "Controller.screen", once.
//
// A session request that gives up leaves the scene waiting for the player: once "通信错误" is
// closed the request goes out again, and a resume of the app while nothing is in flight sends it
// too, so a launch never stays on the launch picture for good.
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
  /// A session request is in flight.
  bool waiting() const { return waiting_; }

 private:
  void sessionReady(const Event& event);
  void ask(bool registering);

  Listener sessionListener_;
  engine::ListenerId systemListener_{};
  bool movedOn_ = false;
  bool waiting_ = false;
  bool registering_ = false;
  Json uid_;
  Json token_;
};

}  // namespace velmora::game
