// The character controller (Controller.avatar): one shared object that puts the character of a
// growth stage on screen, makes her bob and talk (a speech bubble now and then, and one whenever
// she is tapped) and plays the evolution animation when the story has moved her to a new stage.
// Each create replaces her group, so the screen that created her last owns her.
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::game {

class Avatar : public EventObject {
 public:
  // The evolution's timing, in ms: two hops, a pause, the blinking and the white fade.
  static constexpr int hopMs = 100;
  static constexpr int pauseMs = 1000;
  static constexpr int blinkMs = 5000;
  static constexpr int whiteMs = 800;
  static constexpr int commentEverySeconds = 10;

  ~Avatar() override;

  engine::GroupPtr create(std::optional<int> stage = std::nullopt, bool voice = false);
  void changeStatus(std::optional<int> stage = std::nullopt, bool voice = false);
  void move();
  void comment();
  void stopComment();
  void tapToComment();
  void destroyComment();
  void destroyAvatar();
  void destroy();
  void evolutionAvatar();

  engine::GroupPtr group;
  engine::DisplayObjectPtr avatar;
  std::string image;
  std::string status = "dead";
  engine::GroupPtr commentGroup;
  /// The evolution's full-screen overlay while it plays.
  engine::GroupPtr evolutionGroup;

 private:
  void commentStep();
  void bob(bool down);
  void cancelEvolution();

  engine::TimerHandle commentTimer_;
  engine::TimerHandle appear_;
  std::vector<engine::TimerHandle> evolutionSteps_;
};

Avatar& avatar();

}  // namespace velmora::game
