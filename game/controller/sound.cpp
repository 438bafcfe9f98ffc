/*
 * Loads the effects once into a map by name and answers plays with engine channels, where channel
 * 0 means nothing started. loopPlayer and roulette_player are therefore set only by a start that
 * worked. stop leaves loopPlayer set, and loopPlay starts nothing until it is reset. The
 * roulette's fade waits on one timer, kept in fade_ so that a later call or the destructor can
 * cancel it.
 */
#include "game/controller/sound.h"

#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/random.h"

#include <velmora/engine/device.h>

namespace velmora::game {

Sound& sound() { return package::loaded<Sound>(); }

Sound::Sound() {
  const char* files[][2] = {{"ads", "ads.mp3"},         {"capture", "capture.mp3"}, {"geted", "geted.mp3"},
                            {"home", "home.mp3"},       {"potion1", "potion1.mp3"}, {"potion2", "potion2.mp3"},
                            {"potion3", "potion3.mp3"}, {"push", "push.mp3"},       {"evolute", "evolute.mp3"},
                            {"roulette", "roulette.mp3"}};
  for (const auto& [name, file] : files) {
    sounds_[name] = audio().loadSound(mainConfig().AudioDir + file, engine::BaseDir::resource);
  }
}

Sound::~Sound() {
  if (hasPlatform()) timers().cancel(fade_);
}

bool Sound::has(const std::string& name) const {
  auto it = sounds_.find(name);
  // An empty handle counts as missing, just like an unknown name, so callers may use sounds_.at
  // after this test.
  return it != sounds_.end() && static_cast<bool>(it->second);
}

std::optional<int> Sound::play(const std::string& name, int n) {
  // Drawn before the tests, so each call uses up one random number. With n = 3, 3333 of the 10000
  // draws play; with n above 10000 none does.
  std::int64_t r = random::between(1, 10000);
  if (n <= 0 || r % n != 0) return std::nullopt;
  if (!has(name)) return std::nullopt;
  int channel = audio().play(sounds_.at(name));
  if (channel == 0) return std::nullopt;
  return channel;
}

void Sound::loopPlay(const std::string& name) {
  if (loopPlayer || name.empty() || device().isSimulator) return;
  if (!has(name)) return;
  engine::PlayOptions looped;
  looped.loops = -1;
  int channel = audio().play(sounds_.at(name), looped);
  if (channel != 0) loopPlayer = channel;
}

void Sound::stop(std::optional<int> channel) {
  if (channel) audio().stop(*channel);
}

void Sound::play_roulette() {
  if (!has("roulette")) return;
  engine::PlayOptions looped;
  looped.loops = -1;
  int channel = audio().play(sounds_.at("roulette"), looped);
  if (channel != 0) roulette_player = channel;
}

void Sound::stop_roulette(int d) {
  if (!roulette_player || !audio().isChannelPlaying(*roulette_player)) return;
  int channel = *roulette_player;
  int fadeMs = static_cast<int>(0.6 * d);
  // A second call replaces the waiting fade. For d = 1000 the loop plays on for 400 ms, then fades
  // over 600 ms.
  timers().cancel(fade_);
  // The roulette's own channel stays in roulette_player so the bonus overlay can stop it later.
  fade_ = timers().performWithDelay(static_cast<int>(0.4 * d), [channel, fadeMs](const engine::TimerEvent&) {
    audio().fadeOut(channel, fadeMs);
  });
}

}  // namespace velmora::game
