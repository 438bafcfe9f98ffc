#pragma once
/// \file
/// Local notifications on the desktop, as a phone has them. A reminder that comes due while the
/// game runs is shown through the desktop's notification service (freedesktop notifications over
/// D-Bus, libnotify). A reminder still pending when the game ends goes to the user's session
/// scheduler: a transient systemd user timer that runs `velmora --notify TEXT` at its time, so it
/// shows although the game is closed. The next start withdraws the timers the last launch of the
/// same install left. Where there is no session bus, notification service or user manager (CI,
/// Xvfb, a server), each step says in one log line what could not be delivered; nothing blocks the
/// game: showing and withdrawing run on a worker thread, and every command has a time limit.
/// No SDL here.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velmora/engine/notifications.h>

namespace velmora::engine::sdl {

struct DesktopNotificationConfig {
  /// The name the notification service shows.
  std::string appName = "Velmora";
  /// False: only log and book what would have been shown or scheduled (scripted offscreen runs
  /// must not pop up on the desktop of whoever runs them).
  bool deliver = true;
  /// The program the scheduler runs with `--notify`; empty: this process's executable.
  std::filesystem::path program{};
  /// Longest a scheduler command may take before it is given up.
  int commandTimeoutMs = 5000;
};

class DesktopNotificationCenter final : public NotificationCenter {
 public:
  explicit DesktopNotificationCenter(DesktopNotificationConfig config = {});
  ~DesktopNotificationCenter() override;

  void open(const std::string& scope) override;
  void show(const LocalNotification& notification) override;
  void handOver(const std::vector<LocalNotification>& pending) override;

  /// Waits (at most `timeoutMs`) until the worker has done what was asked of it. For tests.
  bool idle(int timeoutMs);
  /// What happened, one line per step, as also logged. Thread-safe copy.
  std::vector<std::string> log() const;

 private:
  void post(std::function<void()> job);
  void note(std::string line);
  std::string unitPrefix() const;

  DesktopNotificationConfig config_;
  std::string scope_{};
  struct Worker;
  std::shared_ptr<Worker> worker_;
};

/// Shows one notification now through the desktop's notification service. False, with the
/// reason in `error`, when there is none (no session bus, no service answering).
bool showDesktopNotification(const std::string& appName, const std::string& title, const std::string& text,
                             std::string& error);

/// Runs a program with arguments (no shell), its output captured, for at most `timeoutMs`; a
/// program still running then is killed. The exit status, or -1 when it could not be started or
/// did not finish (`output` says why).
int runCommand(const std::vector<std::string>& argv, int timeoutMs, std::string& output);

}  // namespace velmora::engine::sdl
