// Build-time tool that synthesises the game's sound bank and encodes it to MP3 with libmp3lame.
// Every sound is drawn from a handful of voices (sine and square tones with envelopes, bells, filtered
// noise) with a fixed-seed noise source, so the same sources always give byte-identical files.
// The two looped sounds (the home music and the roulette's spin) are rendered on a circular buffer
// whose length is a whole number of MP3 frames: a note's tail that runs past the end wraps round to
// the start, so the last sample flows into the first and the loop has no seam.
//
// usage: velmora_sound_synth OUTPUT_DIR   (writes OUTPUT_DIR/<name>.mp3 for every sound)

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kFrame = 1152;  // samples per MPEG-1 Layer III frame
constexpr double kTau = 2.0 * std::numbers::pi;

// A mono track. When `wrap` is set, writes past the end continue at the start (a loop).
struct Track {
  std::vector<float> samples;
  bool wrap = false;

  void add(long index, double value) {
    const long n = static_cast<long>(samples.size());
    if (wrap) {
      samples[static_cast<size_t>(((index % n) + n) % n)] += static_cast<float>(value);
    } else if (index >= 0 && index < n) {
      samples[static_cast<size_t>(index)] += static_cast<float>(value);
    }
  }
};

Track oneShot(double seconds) { return Track{std::vector<float>(static_cast<size_t>(seconds * kRate)), false}; }

Track loopOfFrames(int frames) {
  return Track{std::vector<float>(static_cast<size_t>(frames) * kFrame), true};
}

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Attack-then-exponential-decay envelope; the decay reaches about -60 dB at `length`.
double pluck(double t, double attack, double length) {
  if (t < 0.0 || t > length) return 0.0;
  if (t < attack) return t / attack;
  return std::exp(-6.9 * (t - attack) / (length - attack));
}

// Attack, hold, release: a soft-edged block, for pads and whooshes.
double swell(double t, double attack, double length, double release) {
  if (t < 0.0 || t > length) return 0.0;
  if (t < attack) return 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack);
  if (t > length - release) return 0.5 + 0.5 * std::cos(std::numbers::pi * (t - (length - release)) / release);
  return 1.0;
}

// Deterministic white noise (xorshift32), so noisy sounds come out the same on every build.
class Noise {
 public:
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_ = 0x2545F491u;
};

using Wave = std::function<double(double phase)>;  // phase in cycles

double sine(double phase) { return std::sin(kTau * phase); }
double softSquare(double phase) { return std::tanh(3.0 * std::sin(kTau * phase)) * 0.8; }

// Mixes `voice(t)` (t in seconds from `start`) into every sample of [start, start + length).
template <typename Voice>
void render(Track& track, double start, double length, Voice voice) {
  const long first = std::lround(start * kRate);
  const long count = std::lround(length * kRate);
  for (long i = 0; i < count; ++i) track.add(first + i, voice(static_cast<double>(i) / kRate));
}

// A frequency gliding exponentially from `hz0` to `hz1` over `length` seconds.
double glide(double hz0, double hz1, double t, double length) { return hz0 * std::pow(hz1 / hz0, t / length); }

// A tone whose pitch glides from `hz0` to `hz1` over its length, under a pluck envelope.
void tone(Track& track, double start, double length, double hz0, double hz1, double gain, double attack,
          const Wave& wave = sine) {
  double phase = 0.0;
  render(track, start, length, [&](double t) {
    phase += glide(hz0, hz1, t, length) / kRate;
    return gain * pluck(t, attack, length) * wave(phase);
  });
}

// A bell: a few inharmonic partials that die away faster the higher they are.
void bell(Track& track, double start, double hz, double length, double gain) {
  static constexpr double kPartials[][2] = {{1.0, 1.0}, {2.76, 0.45}, {5.4, 0.22}, {8.93, 0.1}};
  for (const auto& p : kPartials) {
    tone(track, start, length / std::sqrt(p[0]), hz * p[0], hz * p[0], gain * p[1], 0.002);
  }
}

// Noise through a one-pole low-pass whose cut-off glides from `hz0` to `hz1`, under a swell envelope.
void whoosh(Track& track, Noise& noise, double start, double length, double hz0, double hz1, double gain,
            double attack, double release) {
  double low = 0.0;
  render(track, start, length, [&](double t) {
    low += (1.0 - std::exp(-kTau * glide(hz0, hz1, t, length) / kRate)) * (noise.next() - low);
    return gain * swell(t, attack, length, release) * low;
  });
}

// A short burst of bright (high-passed) noise: clicks, shutters, ticks.
void click(Track& track, Noise& noise, double start, double length, double gain) {
  double previous = 0.0;
  render(track, start, length, [&](double t) {
    const double white = noise.next();
    const double out = gain * pluck(t, 0.0005, length) * (white - previous);
    previous = white;
    return out;
  });
}

// Scales the track so its peak sits at `peak`.
void normalise(Track& track, double peak) {
  float top = 0.0f;
  for (float s : track.samples) top = std::max(top, std::abs(s));
  if (top > 0.0f) {
    for (float& s : track.samples) s = static_cast<float>(s * peak / top);
  }
}

// --- the sounds -------------------------------------------------------------------------------

Track push() {  // every button tap: a short, round pop
  Track t = oneShot(0.09);
  tone(t, 0.0, 0.08, 1250.0, 620.0, 0.9, 0.002);
  tone(t, 0.0, 0.05, 2500.0, 1240.0, 0.15, 0.001);
  return t;
}

Track ads() {  // a house ad is tapped: a bright two-note chime
  Track t = oneShot(0.7);
  bell(t, 0.00, midiHz(84), 0.5, 0.6);  // C6
  bell(t, 0.11, midiHz(91), 0.55, 0.6);  // G6
  return t;
}

Track capture() {  // the photo button: a camera shutter, two clacks
  Track t = oneShot(0.3);
  Noise noise;
  click(t, noise, 0.00, 0.05, 1.0);
  tone(t, 0.00, 0.04, 180.0, 90.0, 0.4, 0.001);
  click(t, noise, 0.12, 0.07, 0.8);
  tone(t, 0.12, 0.05, 150.0, 80.0, 0.35, 0.001);
  return t;
}

Track geted() {  // a prize or a new icon: a rising sparkle of bells
  Track t = oneShot(1.2);
  const double notes[] = {72, 76, 79, 84, 88};  // C E G C E
  for (int i = 0; i < 5; ++i) bell(t, 0.07 * i, midiHz(notes[i]), 0.8, 0.45);
  tone(t, 0.0, 1.1, midiHz(60), midiHz(60), 0.12, 0.02, softSquare);
  return t;
}

Track potion1() {  // a potion taken: an upward "bloop"
  Track t = oneShot(0.22);
  tone(t, 0.0, 0.16, 320.0, 980.0, 0.8, 0.004);
  tone(t, 0.05, 0.15, 640.0, 1600.0, 0.25, 0.004);
  return t;
}

Track potion2() {  // a used-up potion removed: a soft "poof"
  Track t = oneShot(0.4);
  Noise noise;
  whoosh(t, noise, 0.0, 0.36, 2400.0, 300.0, 1.0, 0.01, 0.3);
  tone(t, 0.0, 0.25, 520.0, 210.0, 0.35, 0.005);
  return t;
}

Track potion3() {  // now and then with a potion: a little glitter on top
  Track t = oneShot(0.6);
  const double notes[] = {96, 100, 103, 100};
  for (int i = 0; i < 4; ++i) bell(t, 0.045 * i, midiHz(notes[i]), 0.35, 0.35);
  return t;
}

Track evolute() {  // the evolution begins: a shimmering rise that swells and settles
  Track t = oneShot(2.6);
  Noise noise;
  whoosh(t, noise, 0.0, 2.2, 200.0, 6000.0, 0.5, 1.6, 0.5);
  double phase = 0.0;
  render(t, 0.0, 2.4, [&](double s) {
    phase += 220.0 * std::pow(4.0, s / 2.4) / kRate;
    const double tremolo = 0.6 + 0.4 * std::sin(kTau * (4.0 + 6.0 * s) * s);
    return 0.35 * swell(s, 1.8, 2.4, 0.4) * tremolo * (sine(phase) + 0.3 * sine(2.0 * phase));
  });
  const double chord[] = {72, 76, 79, 84};
  for (double n : chord) bell(t, 1.95, midiHz(n), 0.65, 0.3);
  return t;
}

Track roulette() {  // the wheel spinning: a steady ratchet over a low hum, looped
  constexpr int kTicks = 4;
  constexpr int kFramesPerTick = 3;  // 3456 samples between ticks, about 12.8 ticks a second
  Track t = loopOfFrames(kTicks * kFramesPerTick);
  Noise noise;
  const double tickSeconds = static_cast<double>(kFramesPerTick * kFrame) / kRate;
  for (int i = 0; i < kTicks; ++i) {
    click(t, noise, i * tickSeconds, 0.018, 0.9);
    tone(t, i * tickSeconds, 0.03, 2400.0, 1900.0, 0.25, 0.0005);
  }
  // 56 whole cycles of the hum fit the loop, so it joins without a step.
  const double loopSeconds = static_cast<double>(t.samples.size()) / kRate;
  const double hz = 8.0 / loopSeconds * 7.0;
  render(t, 0.0, loopSeconds, [&](double s) { return 0.12 * softSquare(hz * s); });
  return t;
}

// The home music: eight bars of a light, warm tune at 98 beats a minute. 27000 samples a beat makes
// the 32 beats exactly 750 MP3 frames; every note tail wraps round to the start of the loop.
Track home() {
  constexpr int kBeat = 27000;
  constexpr int kBeats = 32;
  Track t = loopOfFrames(kBeat * kBeats / kFrame);
  Noise noise;
  const double beat = static_cast<double>(kBeat) / kRate;

  // Chords per bar (F C Dm Bb, F C Bb C), as MIDI root and the two notes above.
  const int roots[8] = {53, 48, 50, 46, 53, 48, 46, 48};
  const int thirds[8] = {4, 4, 3, 4, 4, 4, 4, 4};
  for (int bar = 0; bar < 8; ++bar) {
    const double barStart = bar * 4 * beat;
    // Soft pad under each bar: root, third and fifth an octave up.
    for (int n : {roots[bar] + 12, roots[bar] + 12 + thirds[bar], roots[bar] + 19}) {
      const double hz = midiHz(n);
      render(t, barStart, 4 * beat, [&](double s) {
        return 0.045 * swell(s, 0.25, 4 * beat, 0.35) * (sine(hz * s) + 0.2 * sine(2.0 * hz * s));
      });
    }
    // Bass on beats 1 and 3, a fifth on the "and" of 4.
    tone(t, barStart, 1.6 * beat, midiHz(roots[bar] - 12), midiHz(roots[bar] - 12), 0.28, 0.01);
    tone(t, barStart + 2 * beat, 1.6 * beat, midiHz(roots[bar] - 12), midiHz(roots[bar] - 12), 0.22, 0.01);
    tone(t, barStart + 3.5 * beat, 0.5 * beat, midiHz(roots[bar] - 5), midiHz(roots[bar] - 5), 0.16, 0.01);
    // Brushed hi-hat on the off-beats.
    for (int b = 0; b < 4; ++b) click(t, noise, barStart + (b + 0.5) * beat, 0.05, 0.07);
  }

  // The tune, as (beat, length in beats, MIDI note); a bell-like pluck for a music-box feel.
  struct Note {
    double at, length;
    int midi;
  };
  static constexpr Note kTune[] = {
      {0, 1, 77},    {1, 0.5, 76}, {1.5, 0.5, 77}, {2, 1, 81},   {3, 1, 79},    {4, 1.5, 76},  {5.5, 0.5, 74},
      {6, 1, 72},    {7, 1, 76},   {8, 1, 77},     {9, 1, 74},   {10, 1, 72},   {11, 1, 74},   {12, 1, 70},
      {13, 1, 72},   {14, 2, 74},  {16, 1, 77},    {17, 0.5, 76}, {17.5, 0.5, 77}, {18, 1, 81}, {19, 1, 84},
      {20, 1.5, 84}, {21.5, 0.5, 81}, {22, 1, 79}, {23, 1, 76},  {24, 1, 74},   {25, 1, 77},   {26, 1, 76},
      {27, 1, 74},   {28, 2, 72},  {30, 1, 76},    {31, 1, 79},
  };
  for (const Note& n : kTune) {
    const double start = n.at * beat;
    const double length = std::max(0.6, n.length * beat * 1.4);
    tone(t, start, length, midiHz(n.midi), midiHz(n.midi), 0.30, 0.006);
    tone(t, start, length * 0.5, midiHz(n.midi + 12), midiHz(n.midi + 12), 0.06, 0.003);
  }
  return t;
}

// --- encoding ---------------------------------------------------------------------------------

// Encodes a mono track as a 128 kbit/s MP3 with the LAME tag, which records the encoder delay and
// padding so that decoders give back exactly the samples that went in.
bool writeMp3(const Track& track, const std::filesystem::path& path) {
  lame_global_flags* lame = lame_init();
  if (lame == nullptr) return false;
  lame_set_in_samplerate(lame, kRate);
  lame_set_out_samplerate(lame, kRate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 2);
  lame_set_bWriteVbrTag(lame, 1);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return false;
  }
  const int count = static_cast<int>(track.samples.size());
  std::vector<unsigned char> mp3(static_cast<size_t>(1.25 * count + 7200 + 16384));
  const int written = lame_encode_buffer_ieee_float(lame, track.samples.data(), track.samples.data(), count,
                                                    mp3.data(), static_cast<int>(mp3.size()));
  if (written < 0) {
    lame_close(lame);
    return false;
  }
  const int flushed = lame_encode_flush(lame, mp3.data() + written, static_cast<int>(mp3.size()) - written);
  if (flushed < 0) {
    lame_close(lame);
    return false;
  }
  mp3.resize(static_cast<size_t>(written + flushed));
  // The first frame of the stream was left empty for the tag; fill it in now that the totals are known.
  std::vector<unsigned char> tag(4096);
  const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
  lame_close(lame);
  if (tagSize == 0 || tagSize > mp3.size()) return false;
  std::copy_n(tag.begin(), tagSize, mp3.begin());

  // Written beside the target and renamed, so an interrupted build never leaves half a file.
  const std::filesystem::path partial = path.string() + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  const struct {
    const char* name;
    Track (*make)();
    double peak;
  } kSounds[] = {
      {"ads", ads, 0.8},         {"capture", capture, 0.8}, {"geted", geted, 0.8},   {"home", home, 0.6},
      {"potion1", potion1, 0.8}, {"potion2", potion2, 0.7}, {"potion3", potion3, 0.6}, {"push", push, 0.7},
      {"evolute", evolute, 0.8}, {"roulette", roulette, 0.6},
  };
  int index = 0;
  for (const auto& sound : kSounds) {
    Track track = sound.make();
    normalise(track, sound.peak);
    const std::filesystem::path path = dir / (std::string(sound.name) + ".mp3");
    std::printf("[%d/%zu] Audio/%s.mp3 (%.2f s%s)\n", ++index, std::size(kSounds), sound.name,
                static_cast<double>(track.samples.size()) / kRate, track.wrap ? ", loop" : "");
    if (!writeMp3(track, path)) {
      std::fprintf(stderr, "cannot encode %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
