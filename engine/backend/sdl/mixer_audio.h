// Sound through SDL2_mixer: every sound (effects and the music loop alike) is a decoded chunk on
// one of the engine's numbered channels, so loops, fades and per-channel volume work the same for
// all of them. A machine without a sound card still runs: the mixer falls back to SDL's dummy
// audio driver (time passes, nothing is heard), and if even that fails the sounds are silent,
// with one log line either way.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct Mix_Chunk;

namespace velmora::engine::sdl {

class MixerAudio {
 public:
  enum class Mode { device, dummyDevice, silent };

  /// `channels` engine channels, numbered 1..channels.
  explicit MixerAudio(int channels);
  ~MixerAudio();
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  Mode mode() const { return mode_; }

  /// A sound id > 0 for a playable file (the same file gives the same id), or 0.
  int load(const std::filesystem::path& file);
  void play(int soundId, int channel, int loops, int fadeInMs);
  void stop(int channel);
  void fadeOut(int channel, int ms);
  /// Channel 0 is the master volume.
  void setVolume(int channel, double volume);
  /// Every channel holds (the app went to the background) / carries on.
  void pauseAll();
  void resumeAll();

  /// Channels that ended by themselves since the last call (their sound ran out or a fade-out
  /// finished), for the event thread to report. A channel stopped or replaced by the game is not
  /// among them.
  std::vector<int> takeFinished();

 private:
  static void onChannelDone(int mixChannel);
  bool valid(int channel) const { return channel >= 1 && channel <= channels_; }

  int channels_;
  Mode mode_ = Mode::silent;
  std::vector<Mix_Chunk*> chunks_;  // id - 1 → chunk (nullptr in silent mode)
  std::map<std::string, int> ids_;
  // Bumped on every play/stop of a channel: an end the audio thread reported for an earlier
  // generation is stale and dropped.
  std::vector<std::atomic<unsigned>> generation_;
  std::mutex mutex_;
  std::vector<std::pair<int, unsigned>> finished_;
  std::vector<int> silentFinished_;
};

}  // namespace velmora::engine::sdl
