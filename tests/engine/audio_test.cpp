/*
 * Checks sound loading and channel control on the headless platform, with virtual time in place of
 * real playback. The fixture points the resource root at a temporary directory and loads two
 * sounds before each test. The tests then play them, advance the clock, and read the result from
 * the channel state, the completion callback and the audio log.
 */
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  TempDir tmp;
  Headless h;
  // The reference needs `h` constructed first, so the member order matters; `tmp` comes before
  // both and outlives them.
  Audio& audio = h.platform().audio();
  SoundHandle home, push;

  void SetUp() override {
    // The root must be set before `loadSound`, which looks the names up there. One byte of content
    // is enough here.
    h.platform().storage().setRoot(BaseDir::resource, tmp.path());
    writeFileAtomic(tmp.path() / "home.mp3", "x");
    writeFileAtomic(tmp.path() / "push.mp3", "x");
    home = audio.loadSound("home.mp3");
    push = audio.loadSound("push.mp3");
  }
};

TEST_F(AudioTest, loading_the_same_file_twice_gives_the_same_sound_and_a_missing_file_none) {
  EXPECT_TRUE(home);
  EXPECT_EQ(audio.loadSound("home.mp3"), home);
  EXPECT_FALSE(audio.loadSound("mist.mp3"));
  // An empty handle starts nothing and gives 0 in place of a channel.
  EXPECT_EQ(audio.play(audio.loadSound("mist.mp3")), 0);
}

TEST_F(AudioTest, a_loop_holds_its_channel_and_a_one_shot_frees_it) {
  const int loop = audio.play(home, {.loops = -1});
  const int shot = audio.play(push);
  EXPECT_NE(loop, shot);
  EXPECT_TRUE(audio.isChannelPlaying(shot));
  h.advanceFrames(1);
  EXPECT_TRUE(audio.isChannelPlaying(loop));
  EXPECT_FALSE(audio.isChannelPlaying(shot));
  const auto& log = h.audioLog();
  ASSERT_GE(log.size(), 4u);
  // The two entries from `SetUp` come first, so index 2 is the looping play.
  EXPECT_EQ(log[2].action, AudioRecord::Action::play);
  EXPECT_EQ(log[2].loops, -1);
  EXPECT_NE(log[2].file.find("home.mp3"), std::string::npos);
}

TEST_F(AudioTest, fade_out_stops_the_channel_when_the_fade_ends) {
  bool completed = false;
  const int ch = audio.play(home, {.loops = -1, .onComplete = [&](int, bool done) { completed = done; }});
  h.advance(400);
  EXPECT_EQ(audio.fadeOut(ch, 600), 1);
  // At 500 of the fade's 600 ms the channel still plays; the next 100 end it. The 400 ms played
  // earlier do not count.
  h.advance(500);
  EXPECT_TRUE(audio.isChannelPlaying(ch));
  h.advance(100);
  EXPECT_FALSE(audio.isChannelPlaying(ch));
  EXPECT_TRUE(completed);
  EXPECT_EQ(audio.fadeOut(ch, 600), 0);
}

TEST_F(AudioTest, stop_reports_an_unfinished_play) {
  // Starts true, so only the callback can make it false.
  bool completed = true;
  const int ch = audio.play(home, {.loops = -1, .onComplete = [&](int, bool done) { completed = done; }});
  audio.stop(ch);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(audio.isChannelPlaying(ch));
  EXPECT_EQ(h.audioLog().back().action, AudioRecord::Action::stop);
}

TEST_F(AudioTest, a_busy_channel_asked_for_again_is_restarted) {
  const int ch = audio.play(home, {.loops = -1, .channel = 5});
  EXPECT_EQ(ch, 5);
  EXPECT_EQ(audio.play(push, {.channel = 5}), 5);
  EXPECT_EQ(h.audioLog()[h.audioLog().size() - 2].action, AudioRecord::Action::stop);
}

}  // namespace
}  // namespace velmora::engine
