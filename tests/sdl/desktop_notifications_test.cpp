// Desktop notifications against a private session bus with a notification service of the test's
// own, and a stand-in `systemd-run` on PATH that runs what it is given at once: a reminder due
// while the game runs is shown through the service, one pending when the game ends is handed to
// the scheduler, which runs `velmora --notify`, which shows it through the service. Without a bus
// or a scheduler every step is logged and nothing blocks.
#include "sdl/desktop_notifications.h"

#include "private_desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace velmora::engine::sdl {
namespace {

using std::chrono::milliseconds;

class DesktopNotifications : public ::testing::Test {
 protected:
  static LocalNotification reminder(std::string text, std::int64_t seconds) {
    LocalNotification n;
    n.handle = NotificationHandle{3};
    n.seconds = seconds;
    n.fireAt = static_cast<std::int64_t>(std::time(nullptr)) + seconds;
    n.options.alert = std::move(text);
    return n;
  }
  static bool logged(const DesktopNotificationCenter& center, const std::string& part) {
    for (const std::string& line : center.log()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  test::PrivateDesktop desktop;
};

TEST_F(DesktopNotifications, a_reminder_due_while_running_is_shown_by_the_service) {
  desktop.startBus();
  DesktopNotificationCenter center;
  center.show(reminder("蓄力槽已满！", 0));
  ASSERT_TRUE(center.idle(5000));
  EXPECT_EQ(desktop.service().waitFor(1, milliseconds(5000)), std::vector<std::string>{"Velmora|Velmora: 蓄力槽已满！"});
  EXPECT_TRUE(logged(center, "shown: \"蓄力槽已满！\""));
}

TEST_F(DesktopNotifications, pending_reminders_go_to_the_scheduler_which_shows_them_after_the_game) {
  desktop.startBus();
  // The stand-in scheduler runs the command at once instead of at its time.
  desktop.fakeCommand("systemd-run", "while [ \"$1\" != \"--\" ]; do shift; done; shift; \"$@\"");
  desktop.fakeCommand("systemctl", "exit 0");
  {
    DesktopNotificationConfig config;
    config.program = VELMORA_DESKTOP_BINARY;
    DesktopNotificationCenter center(config);
    center.open("abc123");
    LocalNotification n = reminder("心全回复了。看看故事吧！", 300);
    center.handOver({n});
    EXPECT_TRUE(logged(center, "withdrew the reminders an earlier launch left"));
    EXPECT_TRUE(logged(center, "handed to the session scheduler: the reminder \"心全回复了。看看故事吧！\""));
    std::string args = desktop.booked("systemd-run");
    EXPECT_NE(args.find("--user\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--unit=velmora-reminder-abc123-3-" + std::to_string(n.fireAt) + "\n"), std::string::npos)
        << args;
    EXPECT_TRUE(args.find("--on-active=300s\n") != std::string::npos ||
                args.find("--on-active=299s\n") != std::string::npos)
        << args;
    EXPECT_NE(args.find("--notify\n心全回复了。看看故事吧！\n"), std::string::npos) << args;
    EXPECT_EQ(desktop.booked("systemctl"), "--user\nstop\nvelmora-reminder-abc123-*.timer\n");
  }
  EXPECT_EQ(desktop.service().waitFor(1, milliseconds(5000)),
            std::vector<std::string>{"Velmora|Velmora: 心全回复了。看看故事吧！"})
      << "velmora --notify showed it";
}

TEST_F(DesktopNotifications, without_a_bus_or_a_scheduler_every_step_is_logged) {
  desktop.fakeCommand("systemd-run", "echo 'Failed to connect to bus: No medium found' >&2; exit 1");
  desktop.fakeCommand("systemctl", "echo 'Failed to connect to bus: No medium found' >&2; exit 1");
  DesktopNotificationCenter center;
  auto started = std::chrono::steady_clock::now();
  center.open("abc123");
  center.show(reminder("蓄力槽已满！", 0));
  center.handOver({reminder("蓄力槽已满！", 600)});
  ASSERT_TRUE(center.idle(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
  EXPECT_TRUE(logged(center, "no session scheduler to withdraw earlier reminders from: Failed to connect to bus"));
  EXPECT_TRUE(logged(center, "\"蓄力槽已满！\" could not be shown: no session bus"));
  EXPECT_TRUE(logged(center, "could not be handed to the session scheduler: Failed to connect to bus"));

  DesktopNotificationConfig quiet;
  quiet.deliver = false;
  DesktopNotificationCenter offscreen(quiet);
  offscreen.handOver({reminder("蓄力槽已满！", 600)});
  EXPECT_TRUE(logged(offscreen, "offscreen: the reminder \"蓄力槽已满！\""));
  std::string calls = desktop.booked("systemd-run");
  EXPECT_EQ(calls.find("--collect"), calls.rfind("--collect")) << "offscreen asked the scheduler nothing";
}

TEST_F(DesktopNotifications, a_command_that_hangs_is_cut_off) {
  std::string out;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(runCommand({"sleep", "10"}, 200, out), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(2000));
  EXPECT_EQ(out, "sleep did not finish within 200 ms");
  EXPECT_EQ(runCommand({"velmora-no-such-program"}, 200, out), -1);
  EXPECT_NE(out.find("cannot run velmora-no-such-program"), std::string::npos) << out;
}

}  // namespace
}  // namespace velmora::engine::sdl
