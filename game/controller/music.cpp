/*
 * Swaps the looping track by stopping and clearing the sound bank's loopPlayer before starting
 * another.
 */
#include "game/controller/music.h"

#include "game/controller/sound.h"

namespace velmora::game::music {

void stopLoop() {
  Sound& bank = sound();
  bank.stop(bank.loopPlayer);
  bank.loopPlayer.reset();
}

void switchLoop(const std::string& name) {
  stopLoop();
  sound().loopPlay(name);
}

}  // namespace velmora::game::music
