// The start scene (Controller.start): shows the launch picture, prepares the "deal" folder, the
// player record and the meter, runs the daily share check, and registers or initialises the player
// with the game server. When the session answers it hides the busy modal, runs the director's
// session set-up, settles leftover deal tokens, sets the meter limit of the stage and goes on to
// "Controller.screen", once.
//
// A session request that gives up leaves the scene waiting for the player: once "通信错误" is
// closed the request goes out again, and a resume of the app while nothing is in flight sends it
// too, so a launch never stays on the launch picture for good.
//
// On a fresh install (no saved session, or a player with no snapshot on the server who is still in
// the first stage) of a build that offers transfers, the session's answer
// does not move on by itself: the screen offers "开始游戏" beside "输入继承码", whose keypad takes a
// transfer code; a right code restores the player's progress and identity (Model.progress_model)
// before the game goes on. A launch whose init answers that the player moved away tells the
// player so, forgets this device's progress and starts as a new player.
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
  void moveOn();
  void movedAway();
  void onEntry(const Event& event);
  void enterCode();

  Listener sessionListener_;
  Listener entryListener_;
  bool offering_ = false;  // a fresh install waits for the player's choice
  bool entering_ = false;  // a code is on its way to the server
  std::string typed_;
  engine::ListenerId systemListener_{};
  bool movedOn_ = false;
  bool waiting_ = false;
  bool registering_ = false;
  Json uid_;
  Json token_;
};

}  // namespace velmora::game
