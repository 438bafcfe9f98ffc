// The sound bank as the game loads it: every file of the sound table decodes, sounds like something,
// and the two looped sounds join end to start without a click.

#include <mpg123.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kResources = VELMORA_RESOURCE_DIR;

struct Decoded {
  long rate = 0;
  int channels = 0;
  std::vector<float> samples;
};

// Decodes with libmpg123 and gapless trimming on, as the SDL mixer the game plays through does: lame's
// tag tells the decoder how many priming and padding samples to drop.
Decoded decode(const std::filesystem::path& path) {
  Decoded out;
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (mh == nullptr) return out;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  for (long rate : {22050L, 44100L, 48000L}) {
    mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    int encoding = 0;
    mpg123_getformat(mh, &out.rate, &out.channels, &encoding);
    std::vector<unsigned char> buffer(16384);
    size_t done = 0;
    int status = MPG123_OK;
    while (status == MPG123_OK || status == MPG123_NEW_FORMAT) {
      status = mpg123_read(mh, buffer.data(), buffer.size(), &done);
      const auto* f = reinterpret_cast<const float*>(buffer.data());
      out.samples.insert(out.samples.end(), f, f + done / sizeof(float));
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return out;
}

float peak(const std::vector<float>& s) {
  float top = 0.0f;
  for (float v : s) top = std::max(top, std::abs(v));
  return top;
}

struct Sound {
  const char* name;
  const char* file;
  bool looped;
};

// The sound table of the sound bank: name, file under "Audio/", and whether the game loops it.
constexpr Sound kSoundTable[] = {
    {"ads", "ads.mp3", false},         {"capture", "capture.mp3", false}, {"geted", "geted.mp3", false},
    {"home", "home.mp3", true},        {"potion1", "potion1.mp3", false}, {"potion2", "potion2.mp3", false},
    {"potion3", "potion3.mp3", false}, {"push", "push.mp3", false},       {"evolute", "evolute.mp3", false},
    {"roulette", "roulette.mp3", true},
};

void PrintTo(const Sound& sound, std::ostream* os) { *os << sound.file; }

class SoundBank : public testing::TestWithParam<Sound> {};

TEST_P(SoundBank, decodes_to_an_audible_unclipped_sound) {
  const std::filesystem::path path = kResources / "Audio" / GetParam().file;
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " is missing";
  const Decoded d = decode(path);
  ASSERT_FALSE(d.samples.empty()) << path << " does not decode as MP3";
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.channels, 1);
  const float top = peak(d.samples);
  EXPECT_GT(top, 0.2f) << "too quiet to hear";
  EXPECT_LT(top, 0.99f) << "clips";
}

TEST_P(SoundBank, starts_and_ends_without_a_click_or_loops_seamlessly) {
  const Decoded d = decode(kResources / "Audio" / GetParam().file);
  ASSERT_GT(d.samples.size(), 2u);
  const std::vector<float>& s = d.samples;
  if (!GetParam().looped) {
    EXPECT_LT(std::abs(s.front()), 0.02f) << "a one-shot that starts mid-wave clicks";
    EXPECT_LT(std::abs(s.back()), 0.02f) << "a one-shot that stops mid-wave clicks";
    return;
  }
  // A loop player restarts at sample 0 after the last one: a whole number of MP3 frames means no
  // decoder pads it, and the step across the seam must look like any other step of the sound.
  EXPECT_EQ(s.size() % 1152, 0u) << s.size() << " samples is not a whole number of MP3 frames";
  std::vector<float> steps;
  steps.reserve(s.size());
  for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
  std::sort(steps.begin(), steps.end());
  const float typicalLargeStep = steps[steps.size() * 999 / 1000];
  const float seam = std::abs(s.front() - s.back());
  EXPECT_LE(seam, typicalLargeStep) << "the loop jumps by " << seam << " where it wraps";
}

INSTANTIATE_TEST_SUITE_P(Audio, SoundBank, testing::ValuesIn(kSoundTable),
                         [](const testing::TestParamInfo<Sound>& info) { return std::string(info.param.name); });

}  // namespace
