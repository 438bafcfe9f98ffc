/*
 * Checks when a sound starts, is refused or fades, by the channels that come back and by the audio
 * log of the headless platform. SetUp writes small files for a fixed set of sound names, and a
 * name without a file stays silent. The background loop and the roulette each keep their channel
 * in a field of the shared sound object, which decides what later calls do.
 */
#include "game/controller/sound.h"

#include "game/module/platform.h"
#include "support/game_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::game {
namespace {

using Action = engine::AudioRecord::Action;

class SoundTest : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    std::filesystem::create_directories(resources() / "Audio");
    for (const char* name : {"ads", "capture", "geted", "home", "potion1", "potion2", "potion3", "push", "evolute",
                             "roulette"}) {
      std::ofstream(resources() / "Audio" / (std::string(name) + ".mp3")) << "mp3";
    }
  }
  // The log keeps growing through a test, so this is a running total.
  std::size_t plays() {
    std::size_t n = 0;
    for (const auto& record : headless().audioLog()) n += record.action == Action::play;
    return n;
  }
};

TEST_F(SoundTest, one_time_in_n) {
  // Each channel is stopped again so that the 32 channels never run out.
  auto count = [](int n, int times) {
    int played = 0;
    for (int i = 0; i < times; ++i) {
      if (std::optional<int> channel = sound().play("push", n)) {
        ++played;
        sound().stop(channel);
      }
    }
    return played;
  };
  EXPECT_NEAR(count(3, 3000) / 3000.0, 1.0 / 3, 0.04);
  EXPECT_EQ(count(1, 10), 10);
}

TEST_F(SoundTest, one_background_loop_at_a_time_and_none_in_the_simulator) {
  sound().loopPlay("home");
  ASSERT_TRUE(sound().loopPlayer.has_value());
  int channel = *sound().loopPlayer;
  sound().loopPlay("geted");
  EXPECT_EQ(sound().loopPlayer, channel) << "a playing loop is never replaced";
  EXPECT_EQ(plays(), 1u);
  sound().stop(sound().loopPlayer);
  // Emptied by hand, or the check after the simulator call would see the old channel.
  sound().loopPlayer.reset();

  engine::DeviceProfile simulator = platform().device();
  simulator.isSimulator = true;
  platform().setDevice(simulator);
  sound().loopPlay("home");
  EXPECT_FALSE(sound().loopPlayer.has_value());
  EXPECT_TRUE(sound().play("push").has_value()) << "effects still play in the simulator";
  sound().play_roulette();
  EXPECT_TRUE(sound().roulette_player.has_value());
}

TEST_F(SoundTest, names_without_a_sound_are_silent) {
  EXPECT_FALSE(sound().play("mist").has_value());
  EXPECT_FALSE(sound().play("heart").has_value());
  sound().loopPlay("tutorial");
  EXPECT_FALSE(sound().loopPlayer.has_value());
  EXPECT_EQ(plays(), 0u);
}

TEST_F(SoundTest, the_roulette_fades_during_the_last_sixty_percent) {
  sound().play_roulette();
  int channel = *sound().roulette_player;
  sound().stop_roulette(1000);
  // A stop time of 1000 ms leaves the first 40 percent, 400 ms, without a fade and fades over the
  // other 600. Nothing may have faded at 390 ms; at 420 ms the fade is in the log.
  headless().advance(390);
  for (const auto& record : headless().audioLog()) EXPECT_NE(record.action, Action::fadeOut);
  headless().advance(30);
  bool faded = false;
  for (const auto& record : headless().audioLog()) {
    if (record.action == Action::fadeOut) {
      faded = true;
      EXPECT_EQ(record.channel, channel);
      EXPECT_EQ(record.ms, 600);
    }
  }
  EXPECT_TRUE(faded);
  // The channel stays noted after the fade has begun.
  EXPECT_EQ(sound().roulette_player, channel);
}

}  // namespace
}  // namespace velmora::game
