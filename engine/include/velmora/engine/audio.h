#pragma once
/// \file
/// Sound playback on numbered channels (1..channelCount). The engine keeps the books (which
/// channel plays what, loops, volume); the backend makes the noise. `play` picks a free channel
/// unless one is asked for; a one-shot channel frees itself when the backend reports the end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "velmora/engine/storage.h"

namespace velmora::engine {

class Backend;

/// A loaded sound; id 0 means loading failed.
struct SoundHandle {
  int id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const SoundHandle&, const SoundHandle&) = default;
};

struct PlayOptions {
  int loops = 0;    ///< extra repetitions; -1 loops until stopped
  int channel = 0;  ///< 0: any free channel
  int fadeInMs = 0;
  std::function<void(int channel, bool completed)> onComplete{};  ///< completed false when stopped
};

class Audio {
 public:
  static constexpr int channelCount = 32;
  explicit Audio(Backend& backend, const Storage& storage) : backend_(backend), storage_(storage) {}

  /// Loads a sound file (relative to `base` unless absolute). A missing file gives a handle of 0.
  SoundHandle loadSound(std::string_view path, BaseDir base = BaseDir::resource);
  /// The channel it plays on, or 0 when nothing was played (bad handle, no free channel).
  int play(SoundHandle sound, PlayOptions options = {});
  /// Stops one channel, or every channel with 0.
  void stop(int channel = 0);
  /// Fades a channel (0: all playing) to silence over `ms`, then stops it. Returns the number of
  /// channels fading.
  int fadeOut(int channel, int ms);
  /// Volume 0..1 of one channel (0: the master volume).
  void setVolume(double volume, int channel = 0);
  double volume(int channel = 0) const;
  bool isChannelPlaying(int channel) const;
  /// Called by the backend when a channel ended by itself.
  void channelFinished(int channel);

 private:
  struct Channel {
    bool playing = false;
    SoundHandle sound;
    double volume = 1;
    std::function<void(int, bool)> onComplete;
  };
  Backend& backend_;
  const Storage& storage_;
  Channel channels_[channelCount + 1];
  double master_ = 1;
  std::vector<std::pair<std::string, int>> loaded_{};  // file → backend id
};

}  // namespace velmora::engine
