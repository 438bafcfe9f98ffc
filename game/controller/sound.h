// The sound bank (Controller.sound, global `sound`): the game's ten effects and its music, loaded
// from "Audio/" when the module loads; one-shot effects (optionally one time in n), at most one
// background loop, and the roulette's spinning loop with its fade-out. `mist`, `tutorial` and
// `heart` are asked for but have no sound: playing them is silent.
#pragma once

#include <velmora/engine/audio.h>
#include <velmora/engine/timer.h>

#include <map>
#include <optional>
#include <string>

namespace velmora::game {

class Sound {
 public:
  Sound();
  ~Sound();

  /// Plays when a draw from 1 to 10000 is divisible by n; the channel, or nothing.
  std::optional<int> play(const std::string& name, int n = 1);
  /// Starts the background loop unless one plays, no sound is given, or in the simulator.
  void loopPlay(const std::string& name);
  void stop(std::optional<int> channel);
  void play_roulette();
  /// After 0.4 × d ms, fades the roulette loop out over 0.6 × d ms.
  void stop_roulette(int d);
  void randomPlay() {}
  void init() {}

  std::optional<int> loopPlayer;
  std::optional<int> roulette_player;

  bool has(const std::string& name) const;

 private:
  std::map<std::string, engine::SoundHandle> sounds_;
  engine::TimerHandle fade_;
};

Sound& sound();

}  // namespace velmora::game
