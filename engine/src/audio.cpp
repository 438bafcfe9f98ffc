/*
 * Loads sounds once per file and plays them on channels numbered from 1 to `channelCount`; as an
 * argument, channel 0 means a free one, all of them or the master volume. `play` marks a channel
 * busy, and it stays busy until `stop` or the backend's report through `channelFinished` frees it
 * and runs its callback.
 */
#include "velmora/engine/audio.h"

#include <algorithm>
#include <cstdio>

#include "velmora/engine/backend.h"

namespace velmora::engine {

SoundHandle Audio::loadSound(std::string_view path, BaseDir base) {
  std::filesystem::path file(path);
  if (!file.is_absolute()) {
    auto resolved = storage_.pathFor(path, base);
    if (!resolved || path.empty()) return {};
    file = *resolved;
  }
  // The resolved path is the key, so one file reached by different base directories gets one
  // handle. Failures are not kept: a later call tries the file again.
  const std::string key = file.string();
  for (const auto& [f, id] : loaded_) {
    if (f == key) return SoundHandle{id};
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    std::fprintf(stderr, "loadSound: no sound file '%s'\n", key.c_str());
    return {};
  }
  const int id = backend_.loadSound(file);
  if (id <= 0) {
    std::fprintf(stderr, "loadSound: cannot decode '%s'\n", key.c_str());
    return {};
  }
  loaded_.emplace_back(key, id);
  return SoundHandle{id};
}

int Audio::play(SoundHandle sound, PlayOptions options) {
  if (!sound) return 0;
  int ch = options.channel;
  if (ch < 0 || ch > channelCount) return 0;
  // Takes the lowest free channel; when all are busy nothing is played and 0 comes back.
  if (ch == 0) {
    for (int i = 1; i <= channelCount; ++i) {
      if (!channels_[i].playing) {
        ch = i;
        break;
      }
    }
    if (ch == 0) return 0;
  } else if (channels_[ch].playing) {
    stop(ch);
  }
  Channel& c = channels_[ch];
  c.playing = true;
  c.sound = sound;
  c.onComplete = std::move(options.onComplete);
  backend_.playSound(sound.id, ch, options.loops, options.fadeInMs);
  return ch;
}

void Audio::stop(int channel) {
  for (int i = 1; i <= channelCount; ++i) {
    if ((channel == 0 || channel == i) && channels_[i].playing) {
      backend_.stopChannel(i);
      // Freed before the callback runs, so the callback finds the channel free and may play on it.
      channels_[i].playing = false;
      if (auto done = std::move(channels_[i].onComplete)) done(i, false);
    }
  }
}

int Audio::fadeOut(int channel, int ms) {
  int n = 0;
  for (int i = 1; i <= channelCount; ++i) {
    if ((channel == 0 || channel == i) && channels_[i].playing) {
      // The channel stays marked as playing and its callback waits: both are settled when the
      // channel finishes or is stopped.
      backend_.fadeOutChannel(i, std::max(0, ms));
      ++n;
    }
  }
  return n;
}

void Audio::setVolume(double volume, int channel) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (channel < 0 || channel > channelCount) return;
  if (channel == 0) {
    master_ = volume;
  } else {
    channels_[channel].volume = volume;
  }
  backend_.setChannelVolume(channel, volume);
}

double Audio::volume(int channel) const {
  if (channel <= 0 || channel > channelCount) return master_;
  return channels_[channel].volume;
}

bool Audio::isChannelPlaying(int channel) const {
  return channel >= 1 && channel <= channelCount && channels_[channel].playing;
}

void Audio::channelFinished(int channel) {
  // A report for a channel already stopped is ignored, so its callback, which got false from
  // `stop`, does not run again with true.
  if (!isChannelPlaying(channel)) return;
  channels_[channel].playing = false;
  if (auto done = std::move(channels_[channel].onComplete)) done(channel, true);
}

}  // namespace velmora::engine
