#include "mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

namespace velmora::engine::sdl {

namespace {

// SDL_mixer's channel-finished hook is a plain function; the one live mixer receives it.
MixerAudio* g_live = nullptr;
// Set while the event thread itself halts or replaces a channel: the mixer calls the hook
// synchronously then, and such an end is not a natural one.
thread_local bool t_ownStop = false;

bool openDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

}  // namespace

MixerAudio::MixerAudio(int channels) : channels_(channels), generation_(channels + 1) {
  Mix_Init(MIX_INIT_MP3);
  if (openDevice()) {
    const char* driver = SDL_GetCurrentAudioDriver();
    mode_ = driver && std::string(driver) == "dummy" ? Mode::dummyDevice : Mode::device;
  } else {
    const std::string why = SDL_GetError();
    // No sound card (or no server): SDL's dummy driver keeps time without making a sound, so
    // loops and one-shots still end when they should.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (openDevice()) {
      mode_ = Mode::dummyDevice;
      SDL_Log("audio: no sound device (%s); playing into the dummy driver, nothing will be heard",
              why.c_str());
    } else {
      mode_ = Mode::silent;
      SDL_Log("audio: no sound device (%s) and no dummy driver (%s); sounds are silent", why.c_str(),
              SDL_GetError());
      return;
    }
  }
  Mix_AllocateChannels(channels_);
  g_live = this;
  Mix_ChannelFinished(&MixerAudio::onChannelDone);
}

MixerAudio::~MixerAudio() {
  if (mode_ != Mode::silent) {
    Mix_ChannelFinished(nullptr);
    t_ownStop = true;
    Mix_HaltChannel(-1);
    t_ownStop = false;
  }
  g_live = nullptr;
  for (Mix_Chunk* c : chunks_) {
    if (c) Mix_FreeChunk(c);
  }
  if (mode_ != Mode::silent) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  Mix_Quit();
}

void MixerAudio::onChannelDone(int mixChannel) {
  MixerAudio* self = g_live;
  if (!self || t_ownStop) return;
  const int channel = mixChannel + 1;
  if (!self->valid(channel)) return;
  std::lock_guard lock(self->mutex_);
  self->finished_.emplace_back(channel, self->generation_[channel].load());
}

int MixerAudio::load(const std::filesystem::path& file) {
  const std::string key = file.string();
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  Mix_Chunk* chunk = nullptr;
  if (mode_ == Mode::silent) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
  } else {
    chunk = Mix_LoadWAV(key.c_str());
    if (!chunk) {
      SDL_Log("audio: '%s' cannot be loaded: %s", key.c_str(), Mix_GetError());
      return 0;
    }
  }
  chunks_.push_back(chunk);
  const int id = static_cast<int>(chunks_.size());
  ids_.emplace(key, id);
  return id;
}

void MixerAudio::play(int soundId, int channel, int loops, int fadeInMs) {
  if (!valid(channel) || soundId < 1 || soundId > static_cast<int>(chunks_.size())) return;
  ++generation_[channel];
  if (mode_ == Mode::silent) {
    // Nothing plays, so a one-shot is over at once; an endless loop lasts until stopped.
    if (loops >= 0) silentFinished_.push_back(channel);
    return;
  }
  t_ownStop = true;
  // Without a fade-in the chunk starts at full volume: a fade-in of 0 ms would start it at volume
  // 0 for one mix, during which the mixer ignores a fade-out.
  const int got = fadeInMs > 0 ? Mix_FadeInChannel(channel - 1, chunks_[soundId - 1], loops, fadeInMs)
                               : Mix_PlayChannel(channel - 1, chunks_[soundId - 1], loops);
  t_ownStop = false;
  if (got < 0) {
    SDL_Log("audio: channel %d cannot play: %s", channel, Mix_GetError());
    silentFinished_.push_back(channel);
  }
}

void MixerAudio::stop(int channel) {
  if (!valid(channel)) return;
  ++generation_[channel];
  if (mode_ == Mode::silent) return;
  t_ownStop = true;
  Mix_HaltChannel(channel - 1);
  t_ownStop = false;
}

void MixerAudio::fadeOut(int channel, int ms) {
  if (!valid(channel)) return;
  // A fade ends the sound by itself, so its end is reported like a natural one.
  if (mode_ == Mode::silent) {
    silentFinished_.push_back(channel);
  } else if (ms <= 0) {
    Mix_HaltChannel(channel - 1);
  } else if (Mix_FadeOutChannel(channel - 1, ms) == 0 && Mix_Playing(channel - 1)) {
    // The mixer will not fade a channel still silent at the start of its fade-in: end it now.
    Mix_HaltChannel(channel - 1);
  }
}

void MixerAudio::setVolume(int channel, double volume) {
  if (mode_ == Mode::silent) return;
  const int v = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * MIX_MAX_VOLUME));
  if (channel == 0) {
    Mix_MasterVolume(v);
  } else if (valid(channel)) {
    Mix_Volume(channel - 1, v);
  }
}

void MixerAudio::pauseAll() {
  if (mode_ != Mode::silent) Mix_Pause(-1);
}

void MixerAudio::resumeAll() {
  if (mode_ != Mode::silent) Mix_Resume(-1);
}

std::vector<int> MixerAudio::takeFinished() {
  std::vector<int> out;
  out.swap(silentFinished_);
  std::vector<std::pair<int, unsigned>> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(finished_);
  }
  for (const auto& [channel, gen] : ended) {
    if (generation_[channel].load() == gen) out.push_back(channel);
  }
  return out;
}

}  // namespace velmora::engine::sdl
