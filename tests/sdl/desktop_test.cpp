// The desktop's facilities beyond drawing: the system-styled alert, system events from the
// window, URLs, capture into JPEG and sound through the mixer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "sdl_test_support.h"
#include "sdl/sdl_backend.h"
#include <velmora/engine/scroll_view.h>

namespace velmora::engine::sdl {
namespace {

using test::near;

class DesktopTest : public testing::Test {
 protected:
  DesktopTest() : desktop(test::offscreenConfig()) {
    desktop.platform().runtime().addSystemListener(
        [this](const SystemEvent& e) { system.push_back(std::string(systemEventName(e.type))); });
  }
  Platform& platform() { return desktop.platform(); }
  Display& display() { return platform().display(); }
  void pushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
  }
  void pushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  test::TempDir dir;
  Desktop desktop;
  std::vector<std::string> system;
};

TEST_F(DesktopTest, an_alert_takes_every_touch_and_the_clock_keeps_running) {
  int gameTouches = 0;
  auto under = display().newRect(nullptr, 320, 568, 640, 1136);
  under->addEventListener("touch", [&](const TouchEvent&) {
    ++gameTouches;
    return true;
  });
  std::vector<AlertEvent> answers;
  platform().alerts().showAlert(AlertDef{.title = "确认",
                                         .message = "要使用回复饮料吗？\n剩余 3 个",
                                         .buttons = {"取消", "使用"},
                                         .onComplete = [&](const AlertEvent& e) { answers.push_back(e); }});
  int ticks = 0;
  platform().timer().performWithDelay(100, [&](const TimerEvent&) { ++ticks; }, 0);
  desktop.advance(1000);
  EXPECT_GE(ticks, 9);  // modal to input, not to time
  ASSERT_TRUE(desktop.backend().alertLayer().active());

  EXPECT_TRUE(desktop.tap(320, 100));  // on the dimmed screen, off the dialog: taken by it
  EXPECT_EQ(gameTouches, 0);
  EXPECT_TRUE(answers.empty());

  ASSERT_TRUE(desktop.answerAlert(2));
  desktop.advance(17);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].action, AlertAction::clicked);
  EXPECT_EQ(answers[0].index, 2);
  EXPECT_FALSE(desktop.backend().alertLayer().active());
  desktop.tap(320, 100);
  EXPECT_EQ(gameTouches, 2);  // began and ended reach the game again
}

// A driver answers through the engine, not by tapping: the dialog must leave the screen all the
// same, or it keeps every touch from the game and the next alert shows behind it.
TEST_F(DesktopTest, an_alert_answered_through_the_engine_leaves_the_screen) {
  int gameTouches = 0;
  auto under = display().newRect(nullptr, 320, 568, 640, 1136);
  under->addEventListener("touch", [&](const TouchEvent&) {
    ++gameTouches;
    return true;
  });
  Alerts& alerts = platform().alerts();
  AlertHandle first = alerts.showAlert(AlertDef{.message = "first", .buttons = {"是", "否"}});
  alerts.showAlert(AlertDef{.message = "second"});
  desktop.advance(17);
  ASSERT_TRUE(alerts.answer(first, 1));
  ASSERT_TRUE(desktop.backend().alertLayer().active()) << "the second alert is shown next";
  EXPECT_EQ(alerts.pending().front().handle, *desktop.backend().alertLayer().handle());
  ASSERT_TRUE(alerts.answer(alerts.pending().front().handle, 1));
  EXPECT_FALSE(desktop.backend().alertLayer().active());
  desktop.tap(320, 100);
  EXPECT_EQ(gameTouches, 2);
}

TEST_F(DesktopTest, dialog_buttons_are_laid_out_like_a_phone_dialog) {
  struct Case {
    std::vector<std::string> buttons;
    bool sideBySide;
  };
  for (const auto& c : {Case{{}, true}, Case{{"否", "是"}, true}, Case{{"分享", "评价", "以后再说"}, false}}) {
    platform().alerts().showAlert(AlertDef{.title = "提示", .message = "消息", .buttons = c.buttons});
    desktop.advance(17);
    const auto& layer = desktop.backend().alertLayer();
    const size_t n = c.buttons.empty() ? 1 : c.buttons.size();
    for (size_t i = 1; i < n; ++i) {
      const Bounds a = *layer.buttonBounds(static_cast<int>(i));
      const Bounds b = *layer.buttonBounds(static_cast<int>(i + 1));
      if (c.sideBySide) {
        EXPECT_DOUBLE_EQ(a.yMin, b.yMin);
        EXPECT_LE(a.xMax, b.xMin + 1e-9);
      } else {
        EXPECT_DOUBLE_EQ(a.xMin, b.xMin);
        EXPECT_LE(a.yMax, b.yMin + 1e-9);
      }
    }
    EXPECT_FALSE(layer.buttonBounds(static_cast<int>(n) + 1));
    ASSERT_TRUE(desktop.answerAlert(static_cast<int>(n)));
    desktop.advance(17);
  }
}

TEST_F(DesktopTest, the_back_key_answers_an_alert_with_its_last_button_and_otherwise_closes_the_app) {
  std::vector<AlertEvent> answers;
  platform().alerts().showAlert(AlertDef{.message = "再见", .onComplete = [&](const AlertEvent& e) { answers.push_back(e); }});
  desktop.advance(17);
  pushKey(SDLK_ESCAPE);
  desktop.advance(17);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].action, AlertAction::clicked);
  EXPECT_EQ(answers[0].index, 1) << "its only button, OK";
  EXPECT_FALSE(desktop.backend().quitRequested());

  platform().alerts().showAlert(AlertDef{.message = "要退出游戏吗？", .buttons = {"退出", "取消"},
                                         .onComplete = [&](const AlertEvent& e) { answers.push_back(e); }});
  desktop.advance(17);
  pushKey(SDLK_ESCAPE);
  desktop.advance(17);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].index, 2) << "the last button, 取消";
  EXPECT_FALSE(desktop.backend().quitRequested());

  bool handled = true;
  desktop.backend().setBackHandler([&] { return handled; });
  pushKey(SDLK_ESCAPE);
  desktop.advance(17);
  EXPECT_FALSE(desktop.backend().quitRequested());
  handled = false;
  pushKey(SDLK_ESCAPE);
  desktop.advance(17);
  EXPECT_TRUE(desktop.backend().quitRequested());
  EXPECT_EQ(system, (std::vector<std::string>{"applicationExit"}));
}

TEST_F(DesktopTest, minimising_suspends_restoring_resumes_and_closing_exits_once) {
  desktop.advance(200);  // a real window's own mapping and focus events come first
  system.clear();
  pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // already suspended: no second event
  desktop.advance(17);
  EXPECT_TRUE(desktop.backend().isSuspended());
  pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  desktop.advance(17);
  EXPECT_FALSE(desktop.backend().isSuspended());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  desktop.advance(17);
  EXPECT_TRUE(desktop.backend().quitRequested());
  EXPECT_EQ(system, (std::vector<std::string>{"applicationSuspend", "applicationResume", "applicationExit"}));
}

TEST_F(DesktopTest, a_tap_says_whether_it_was_consumed_and_a_set_wall_clock_follows_the_game) {
  auto button = display().newRect(nullptr, 100, 100, 80, 80);
  button->addEventListener("tap", [](const TouchEvent&) { return true; });
  desktop.advance(17);
  EXPECT_TRUE(desktop.tap(100, 100));
  EXPECT_FALSE(desktop.tap(400, 400));

  desktop.setWallClock(1767225600);
  desktop.backend().setUtcOffset(8 * 3600);
  desktop.advance(8000);
  EXPECT_EQ(desktop.backend().wallClockMs() / 1000, 1767225600 + 8);
  EXPECT_EQ(desktop.backend().utcOffsetSeconds(1767225600), 8 * 3600);
  EXPECT_TRUE(desktop.settleNetwork(10));  // nothing in flight
}

// A share sheet's dialog: the post's picture drawn itself inside the dialog, and its link blue and
// tappable (the tap opens it and leaves the dialog up for the answer).
TEST_F(DesktopTest, an_alert_shows_its_picture_and_its_link_opens_on_a_tap) {
  const auto file = dir / "post.png";
  test::writePng(file, 100, 50, [](int, int) { return Color{255, 0, 0, 255}; });
  const std::string link = "http://127.0.0.1/side/velmora/sc.php?s=1";
  platform().alerts().showAlert(
      AlertDef{.title = "分享", .message = "小蔓成长中！", .buttons = {"发布", "取消"}, .picture = file.string(), .link = link});
  desktop.advance(17);
  const auto& layer = desktop.backend().alertLayer();
  ASSERT_TRUE(layer.active());
  auto shot = test::grab(desktop, dir);
  ASSERT_TRUE(shot->ok());
  // 100 × 50 fitted to the 460 of text and 300 of height, at most twice its size: 200 × 100, centred.
  int reds = 0;
  for (int y = 0; y < shot->height(); y += 2)
    for (int x = 0; x < shot->width(); x += 2) reds += near(shot->at(x, y), Color{255, 0, 0, 255}, 30) ? 1 : 0;
  EXPECT_NEAR(reds, 100 * 50, 400) << "the picture itself, 200 × 100, is in the dialog";
  ASSERT_TRUE(layer.linkBounds().has_value());
  const Bounds at = *layer.linkBounds();
  EXPECT_LE(at.yMax, layer.buttonBounds(1)->yMin) << "between the picture and the buttons";
  EXPECT_TRUE(desktop.tap((at.xMin + at.xMax) / 2, (at.yMin + at.yMax) / 2));
  EXPECT_EQ(desktop.backend().openedUrls(), std::vector<std::string>{link});
  EXPECT_TRUE(layer.active()) << "the dialog waits for its answer";
}

// An icon shared as a post is a picture with transparent parts: they show the dialog's white, not
// the grey of the picture's frame.
TEST_F(DesktopTest, an_alerts_picture_with_transparent_parts_shows_on_white) {
  const auto file = dir / "icon.png";
  test::writePng(file, 100, 50, [](int x, int) { return x < 50 ? Color{255, 0, 0, 255} : Color{0, 0, 0, 0}; });
  platform().alerts().showAlert(AlertDef{.title = "分享", .message = "图标", .buttons = {"发布"}, .picture = file.string()});
  desktop.advance(17);
  auto shot = test::grab(desktop, dir);
  ASSERT_TRUE(shot->ok());
  // The red half, 100 × 100 on screen; the transparent half lies right of it.
  int xMax = -1, yMin = shot->height(), yMax = -1;
  for (int y = 0; y < shot->height(); ++y)
    for (int x = 0; x < shot->width(); ++x)
      if (near(shot->at(x, y), Color{255, 0, 0, 255}, 30)) {
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
      }
  ASSERT_GT(xMax, 0) << "the picture is in the dialog";
  const Color clear = shot->at(xMax + 50, (yMin + yMax) / 2);
  EXPECT_TRUE(near(clear, Color{255, 255, 255, 255}, 8))
      << "the transparent half shows " << int(clear.r) << "," << int(clear.g) << "," << int(clear.b);
}

TEST_F(DesktopTest, urls_are_recorded_and_a_url_without_a_scheme_is_refused) {
  EXPECT_TRUE(platform().openURL("http://127.0.0.1/side/velmora/sc.php"));
  EXPECT_TRUE(platform().openURL("line://msg/text/hello"));
  EXPECT_FALSE(platform().openURL("--help"));
  EXPECT_FALSE(platform().openURL("/etc/passwd"));
  EXPECT_EQ(desktop.backend().openedUrls(),
            (std::vector<std::string>{"http://127.0.0.1/side/velmora/sc.php", "line://msg/text/hello"}));
}

TEST_F(DesktopTest, capture_writes_a_jpeg_of_the_group_bounds_over_the_background) {
  auto group = display().newGroup();
  group->x = 100;
  group->y = 200;
  auto left = display().newRect(group, 50, 25, 100, 50);  // bounds (0, 0) – (100, 50) in the group
  left->fill = Color{255, 0, 0, 255};
  auto right = display().newRect(group, 150, 25, 100, 50);
  right->fill = Color{0, 0, 255, 0};  // transparent: the background shows
  desktop.advance(17);

  struct Case {
    bool full;
    int windowW, windowH, w, h;
  };
  for (const Case c : {Case{false, 640, 1136, 200, 50}, Case{true, 1280, 2272, 400, 100}}) {
    SCOPED_TRACE(c.full ? "device pixels" : "content units");
    desktop.backend().setWindowSize(c.windowW, c.windowH);
    desktop.advance(17);
    const auto file = dir / "share.jpg";
    ASSERT_TRUE(desktop.backend().capture(*group, file,
                                          CaptureOptions{.fullResolution = c.full, .background = {0, 255, 0, 255}}));
    test::Picture p(file);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.width(), c.w);
    EXPECT_EQ(p.height(), c.h);
    EXPECT_TRUE(near(p.at(c.w / 4, c.h / 2), Color{255, 0, 0, 255}, 24));
    EXPECT_TRUE(near(p.at(c.w * 3 / 4, c.h / 2), Color{0, 255, 0, 255}, 24));
  }
  auto empty = display().newGroup();
  EXPECT_FALSE(desktop.backend().capture(*empty, dir / "none.jpg", {}));
}

TEST_F(DesktopTest, an_mp3_plays_on_a_channel_and_its_natural_end_is_reported) {
  ASSERT_TRUE(test::writeMp3(dir / "push.mp3", 30));
  auto sound = platform().audio().loadSound((dir / "push.mp3").string());
  ASSERT_TRUE(sound);
  EXPECT_FALSE(platform().audio().loadSound((dir / "missing.mp3").string()));

  std::vector<std::pair<int, bool>> ends;
  auto done = [&](int channel, bool completed) { ends.emplace_back(channel, completed); };
  const int loop = platform().audio().play(sound, PlayOptions{.loops = -1, .onComplete = done});
  const int once = platform().audio().play(sound, PlayOptions{.onComplete = done});
  ASSERT_GT(loop, 0);
  ASSERT_GT(once, 0);
  // The mixer runs on its own thread in real time (the dummy driver too): wait for the 30 ms
  // one-shot, bounded, without moving the game clock.
  for (int i = 0; i < 400 && ends.empty(); ++i) {
    SDL_Delay(5);
    desktop.backend().pumpEvents();
  }
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0], std::make_pair(once, true));
  EXPECT_TRUE(platform().audio().isChannelPlaying(loop));
  platform().audio().stop(loop);
  desktop.backend().pumpEvents();
  EXPECT_FALSE(platform().audio().isChannelPlaying(loop));
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1], std::make_pair(loop, false));

  // A faded loop ends by itself once the fade is over (the music's and the roulette's way out).
  for (int fadeMs : {40, 0}) {
    SCOPED_TRACE(fadeMs);
    ends.clear();
    const int music = platform().audio().play(sound, PlayOptions{.loops = -1, .onComplete = done});
    EXPECT_EQ(platform().audio().fadeOut(music, fadeMs), 1);
    for (int i = 0; i < 400 && ends.empty(); ++i) {
      desktop.backend().pumpEvents();
      if (ends.empty()) SDL_Delay(5);
    }
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], std::make_pair(music, true));
  }
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(DesktopDisplay, a_display_that_does_not_answer_means_offscreen) {
  ScopedEnv display("DISPLAY", ":987");
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  auto config = test::offscreenConfig();
  config.sdl.offscreen = false;
  Desktop desktop(config);
  ASSERT_TRUE(desktop.ok()) << desktop.backend().error();
  EXPECT_TRUE(desktop.backend().isOffscreen());
  desktop.advance(17);
  test::TempDir dir;
  EXPECT_TRUE(test::grab(desktop, dir));
}

TEST(DesktopDisplay, without_any_video_the_platform_still_runs_and_says_so) {
  ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
  Desktop desktop(test::offscreenConfig());
  EXPECT_FALSE(desktop.ok());
  EXPECT_NE(desktop.backend().error().find("SDL video"), std::string::npos) << desktop.backend().error();
  auto t = desktop.platform().display().newText(TextDef{.text = "读取中…", .fontSize = 30});
  EXPECT_GT(t->width, 60);  // measured with the real fonts all the same
  desktop.advance(100);
  test::TempDir dir;
  EXPECT_FALSE(desktop.screenshot(dir / "none.png"));
  EXPECT_EQ(desktop.run(), 1);
}

TEST(DesktopAudio, a_missing_sound_device_falls_back_to_the_dummy_driver) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  Desktop desktop(test::offscreenConfig());
  EXPECT_EQ(desktop.backend().audioMode(), MixerAudio::Mode::dummyDevice);
}

}  // namespace
}  // namespace velmora::engine::sdl

namespace velmora::engine::sdl {
namespace {

// The real-time loop is the one place that reads a clock; this runs it for a third of a second.
TEST(DesktopRun, frames_follow_real_time_and_an_overrun_does_not_hurry_the_clock) {
  Desktop desktop(test::offscreenConfig());
  std::vector<double> times;
  const Uint64 start = SDL_GetTicks64();
  desktop.platform().runtime().addEnterFrameListener([&](const EnterFrameEvent& e) {
    times.push_back(e.time);
    if (times.size() == 5) SDL_Delay(250);  // a frame that overruns badly
    if (e.time >= 330 && times.size() > 5) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  });
  EXPECT_EQ(desktop.run(), 0);
  const double realMs = static_cast<double>(SDL_GetTicks64() - start);
  ASSERT_GT(times.size(), 6u);
  double longest = 0;
  for (size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
  EXPECT_LE(longest, 100.5);  // the stall moved the game on by the cap, not by 250 ms
  EXPECT_LT(times.back(), realMs - 100);  // so the game is behind real time, never ahead
  // Without the stall the frames are paced near 60 a second: an unpaced loop would give well under
  // a millisecond a frame. The bounds leave room for a timer's jitter under Xvfb on a busy machine.
  const double steady = (times.back() - times[5]) / static_cast<double>(times.size() - 6);
  EXPECT_GT(steady, 12);
  EXPECT_LT(steady, 100);
  EXPECT_TRUE(desktop.backend().quitRequested());
}

}  // namespace
}  // namespace velmora::engine::sdl

// The mouse wheel scrolls the scroll view under the pointer, as a drag would.
namespace velmora::engine::sdl {
namespace {

TEST(DesktopWheel, a_wheel_notch_scrolls_the_list_under_the_pointer_and_nothing_elsewhere) {
  Desktop desktop(test::offscreenConfig());
  Display& display = desktop.platform().display();
  auto list = display.newScrollView(ScrollViewDef{.left = 0, .top = 200, .width = 640, .height = 400});
  for (int i = 0; i < 20; ++i) display.newRect(list, 320, 50 + i * 100, 600, 90);
  auto wheel = [&](int x, int y, float notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
    desktop.advance(17);
  };
  wheel(320, 400, -2);  // towards the user: what lies below comes up
  EXPECT_DOUBLE_EQ(list->scrollY(), -2 * SdlBackend::wheelStep);
  wheel(320, 400, 1);
  EXPECT_DOUBLE_EQ(list->scrollY(), -SdlBackend::wheelStep);
  wheel(320, 100, -3);  // above the list
  EXPECT_DOUBLE_EQ(list->scrollY(), -SdlBackend::wheelStep);
  wheel(320, 400, -100);
  EXPECT_DOUBLE_EQ(list->scrollY(), 400 - 1995.0) << "clamped to the end of the list";
}

}  // namespace
}  // namespace velmora::engine::sdl
