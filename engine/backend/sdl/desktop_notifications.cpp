/*
 * Shows due reminders through libnotify and leaves pending ones with systemd as user timers, which
 * start this program again with --notify. Slow calls from open and show are queued to one worker
 * thread, while handOver runs its commands on the calling thread after waiting for the queue. open
 * must come first, because the scope it stores names the timers that are withdrawn and created.
 * With config_.deliver off, nothing reaches the desktop and show and handOver only write to the
 * log.
 */
#include "desktop_notifications.h"

#include <fcntl.h>
#include <libnotify/notify.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

// Passed on to the commands, which need the session's variables to find the user's systemd.
extern char** environ;

namespace velmora::engine::sdl {

namespace {

// Trailing newlines and spaces go first, then everything after the first line: "a\nb\n" gives "a".
// An empty result becomes a fixed phrase so messages never end in nothing.
std::string firstLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (auto eol = text.find('\n'); eol != std::string::npos) text.resize(eol);
  return text.empty() ? "no reason given" : text;
}

// Only looks for signs of a bus and does not connect; error is set just when the answer is false.
bool hasSessionBus(std::string& error) {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec)) return true;
  }
  // GLib would try to start a bus of its own through X11 otherwise; a game must not.
  error = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus)";
  return false;
}

}  // namespace

// Returns the exit status, or -1 if the command could not start, timed out or was ended by a
// signal. output receives stdout and stderr together, or the reason for a failed start or
// time-out.
int runCommand(const std::vector<std::string>& argv, int timeoutMs, std::string& output) {
  output.clear();
  if (argv.empty()) return -1;
  int fds[2];
  // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2 do not
  // inherit the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    output = "no pipe";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<char*> args;
  // The pointers refer into argv, which must stay unchanged until the spawn; the list has to end
  // with a null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held its own write end, reading would never reach end of file.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    output = "cannot run " + argv[0] + ": " + std::strerror(spawned);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool open = true;
  int status = 0;
  for (;;) {
    // The command's exit ends the loop, not the end of its output, since either can come first.
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid, &status, 0);
      close(fds[0]);
      output = argv[0] + " did not finish within " + std::to_string(timeoutMs) + " ms";
      return -1;
    }
    // Output is closed but the command still runs; poll would return at once, so sleep instead of
    // spinning.
    if (!open) {
      usleep(10000);
      continue;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 100 ms at a time, so the exit of a silent command is noticed soon.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100))) > 0) {
      char buffer[512];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      // Reading goes on past the limit so that the child does not block on a full pipe. The check
      // precedes the append, so output can reach 16383 + 512 = 16895 bytes.
      if (n > 0 && output.size() < 16384) output.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0) open = false;
    }
  }
  // What is left in the pipe; a process the command left behind may hold it open, so no waiting.
  for (pollfd p{fds[0], POLLIN, 0}; open && poll(&p, 1, 0) > 0;) {
    char buffer[512];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    if (output.size() < 16384) output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The library is initialised once per process, so the appName of the first successful call stays
// in force. On failure error holds the reason.
bool showDesktopNotification(const std::string& appName, const std::string& title, const std::string& text,
                             std::string& error) {
  if (!hasSessionBus(error)) return false;
  if (!notify_is_initted() && !notify_init(appName.c_str())) {
    error = "the notification library did not start";
    return false;
  }
  NotifyNotification* n = notify_notification_new(title.c_str(), text.c_str(), nullptr);
  GError* failure = nullptr;
  bool shown = notify_notification_show(n, &failure);
  if (!shown) {
    // The message is copied into error before the GError that owns it is freed.
    error = failure ? failure->message : "the notification service did not take it";
    if (failure) g_error_free(failure);
  }
  g_object_unref(G_OBJECT(n));
  return shown;
}

// One thread runs the jobs in order; it owns its state so that a job still stuck in a slow
// D-Bus call when the game ends can be left behind without touching a destroyed center.
struct DesktopNotificationCenter::Worker {
  // Guards the queue, both flags and the log.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> jobs;
  bool busy = false;
  bool stopping = false;
  std::vector<std::string> log;
  std::thread thread;

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopping || !jobs.empty(); });
      // Empty here means stopping was set; jobs still queued would run first.
      if (jobs.empty()) return;
      auto job = std::move(jobs.front());
      jobs.pop_front();
      // Set before the lock is released, so idle cannot take an empty queue for finished work
      // while the job runs.
      busy = true;
      lock.unlock();
      // Runs unlocked because jobs call note, which takes the same mutex.
      job();
      lock.lock();
      busy = false;
      changed.notify_all();
    }
  }
};

DesktopNotificationCenter::DesktopNotificationCenter(DesktopNotificationConfig config)
    : config_(std::move(config)), worker_(std::make_shared<Worker>()) {
  // The thread holds its own reference, which keeps the Worker alive after a detach.
  worker_->thread = std::thread([w = worker_] { w->run(); });
}

// Gives queued work two seconds, then drops what has not started. The thread must be joined or
// detached, since destroying a joinable std::thread terminates the program.
DesktopNotificationCenter::~DesktopNotificationCenter() {
  bool done = idle(2000);
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
    worker_->jobs.clear();
  }
  worker_->changed.notify_all();
  if (done) {
    worker_->thread.join();
  } else {
    worker_->thread.detach();  // stuck in a call that ends with the process
  }
}

// Called from both the worker and the game's thread, and never with the mutex held.
void DesktopNotificationCenter::note(std::string line) {
  std::fprintf(stderr, "notifications: %s\n", line.c_str());
  std::lock_guard lock(worker_->mutex);
  worker_->log.push_back(std::move(line));
}

std::vector<std::string> DesktopNotificationCenter::log() const {
  std::lock_guard lock(worker_->mutex);
  return worker_->log;
}

void DesktopNotificationCenter::post(std::function<void()> job) {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->jobs.push_back(std::move(job));
  }
  // run and idle wait on the same condition, so waking just one waiter could miss the worker.
  worker_->changed.notify_all();
}

// True once the queue is empty and no job is running, false if that takes longer than timeoutMs.
bool DesktopNotificationCenter::idle(int timeoutMs) {
  std::unique_lock lock(worker_->mutex);
  return worker_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return worker_->jobs.empty() && !worker_->busy; });
}

// Shared by open and handOver so the withdrawal pattern matches the created names: scope demo, id
// 7 and time 1000 give velmora-reminder-demo-7-1000.
std::string DesktopNotificationCenter::unitPrefix() const { return "velmora-reminder-" + scope_ + "-"; }

void DesktopNotificationCenter::open(const std::string& scope) {
  scope_ = scope;
  if (!config_.deliver) return;
  // The pattern is built now and captured by value, so the job does not read scope_ from the other
  // thread.
  post([this, pattern = unitPrefix() + "*.timer"] {
    std::string output;
    int status = runCommand({"systemctl", "--user", "stop", pattern}, config_.commandTimeoutMs, output);
    if (status == 0) {
      note("withdrew the reminders an earlier launch left with the session scheduler");
    } else {
      note("no session scheduler to withdraw earlier reminders from: " + firstLine(output));
    }
  });
}

void DesktopNotificationCenter::show(const LocalNotification& notification) {
  const std::string text = notification.options.alert;
  if (!config_.deliver) {
    note("offscreen: \"" + text + "\" came due and is not shown on the desktop");
    return;
  }
  post([this, text] {
    std::string error;
    if (showDesktopNotification(config_.appName, config_.appName, text, error)) {
      note("shown: \"" + text + "\"");
    } else {
      note("\"" + text + "\" could not be shown: " + error);
    }
  });
}

// May block for up to commandTimeoutMs for the queue and again for each reminder; one that fails
// is noted and the rest still go out.
void DesktopNotificationCenter::handOver(const std::vector<LocalNotification>& pending) {
  // A withdrawal still running must not take the timers made now.
  idle(config_.commandTimeoutMs);
  // With an error code read_symlink does not throw but returns an empty path, which is handled in
  // the loop.
  std::error_code ec;
  std::filesystem::path program = config_.program.empty() ? std::filesystem::read_symlink("/proc/self/exe", ec)
                                                          : config_.program;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const LocalNotification& n : pending) {
    // A reminder already due still fires: fireAt 1000 at time 1005 gives -5, raised to 1 second.
    const std::int64_t seconds = std::max<std::int64_t>(1, n.fireAt - now);
    const std::string what = "the reminder \"" + n.options.alert + "\" in " + std::to_string(seconds) + " s";
    if (!config_.deliver) {
      note("offscreen: " + what + " is not handed to the session scheduler");
      continue;
    }
    if (program.empty()) {
      note(what + " could not be handed to the session scheduler: this program's path is unknown");
      continue;
    }
    const std::string unit = unitPrefix() + std::to_string(n.handle.id) + "-" + std::to_string(n.fireAt);
    std::string output;
    // Arguments go directly to the command without a shell, so spaces and quotes in the alert need
    // no escaping here. The bare -- ends systemd-run's own options. Without AccuracySec=1s the
    // timer could fire up to a minute late.
    int status = runCommand({"systemd-run", "--user", "--quiet", "--collect", "--unit=" + unit,
                             "--description=" + config_.appName + " reminder", "--on-active=" + std::to_string(seconds) + "s",
                             "--timer-property=AccuracySec=1s", "--", program.string(), "--notify", n.options.alert},
                            config_.commandTimeoutMs, output);
    if (status == 0) {
      note("handed to the session scheduler: " + what + " (" + unit + ".timer)");
    } else {
      note(what + " could not be handed to the session scheduler: " + firstLine(output));
    }
  }
}

}  // namespace velmora::engine::sdl
