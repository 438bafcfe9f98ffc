// Desktop notifications against a private session bus with a notification service of the test's
// own, and a stand-in `systemd-run` on PATH that runs what it is given at once: a reminder due
// while the game runs is shown through the service, one pending when the game ends is handed to
// the scheduler, which runs `velmora --notify`, which shows it through the service. Without a bus
// or a scheduler every step is logged and nothing blocks.
#include "sdl/desktop_notifications.h"

#include <velmora/engine/storage.h>
#include <velmora/engine/wall_clock.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace velmora::engine::sdl {
namespace {

using std::chrono::milliseconds;

// org.freedesktop.Notifications as far as libnotify uses it; it books every Notify.
class FakeNotificationService {
 public:
  explicit FakeNotificationService(const std::string& address) : context_(g_main_context_new()) {
    // The calls are dispatched on a context of its own, run by a thread of its own.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) throw std::runtime_error(error ? error->message : "no connection");
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
        "</interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotificationService::call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", info_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        nullptr);
    if (owned) g_variant_unref(owned);
    g_main_context_pop_thread_default(context_);
    loop_ = std::thread([this] {
      while (running_) g_main_context_iteration(context_, TRUE);
    });
  }
  ~FakeNotificationService() {
    running_ = false;
    g_main_context_wakeup(context_);
    loop_.join();
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
    g_main_context_unref(context_);
  }

  /// Waits until `count` notifications arrived; their "summary: body" texts.
  std::vector<std::string> waitFor(std::size_t count, milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
    return shown_;
  }

 private:
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                   GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<FakeNotificationService*>(self);
    std::string name = method;
    if (name == "Notify") {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      g_variant_get_child(params, 0, "&s", &app);
      g_variant_get_child(params, 1, "u", &replaces);
      g_variant_get_child(params, 2, "&s", &icon);
      g_variant_get_child(params, 3, "&s", &summary);
      g_variant_get_child(params, 4, "&s", &body);
      {
        std::lock_guard lock(service->mutex_);
        service->shown_.push_back(std::string(app) + "|" + summary + ": " + body);
      }
      service->changed_.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "velmora", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread loop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> shown_;
};

// A private session bus (dbus-daemon) with the fake service on it, a folder with stand-in
// scheduler commands at the front of PATH, and no user manager to reach.
class DesktopNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-notify-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    saved_ = {env("DBUS_SESSION_BUS_ADDRESS"), env("XDG_RUNTIME_DIR"), env("PATH")};
    unsetenv("XDG_RUNTIME_DIR");  // systemd-run must never reach a real user manager from a test
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  void TearDown() override {
    service_.reset();
    if (busPid_ > 0) kill(busPid_, SIGTERM);
    restore("DBUS_SESSION_BUS_ADDRESS", saved_[0]);
    restore("XDG_RUNTIME_DIR", saved_[1]);
    restore("PATH", saved_[2]);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  void startBus() {
    std::string out;
    ASSERT_EQ(runCommand({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, 5000, out), 0)
        << out;
    std::string address = out.substr(0, out.find('\n'));
    busPid_ = std::stoi(out.substr(out.find('\n') + 1));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    service_ = std::make_unique<FakeNotificationService>(address);
  }
  // A command on PATH that books its arguments, one per line, then runs `body`.
  void fakeCommand(const std::string& name, const std::string& body) {
    std::filesystem::create_directories(dir_ / "bin");
    std::ofstream(dir_ / "bin" / name) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (dir_ / (name + ".args")).string()
                                       << "'\n" << body << "\n";
    std::filesystem::permissions(dir_ / "bin" / name, std::filesystem::perms::owner_all);
    setenv("PATH", ((dir_ / "bin").string() + ":" + saved_[2].value_or("/usr/bin:/bin")).c_str(), 1);
  }
  std::string booked(const std::string& name) {
    std::ifstream in(dir_ / (name + ".args"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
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

  std::filesystem::path dir_;
  std::vector<std::optional<std::string>> saved_;
  int busPid_ = -1;
  std::unique_ptr<FakeNotificationService> service_;
};

TEST_F(DesktopNotifications, a_reminder_due_while_running_is_shown_by_the_service) {
  startBus();
  DesktopNotificationCenter center;
  center.show(reminder("蓄力槽已满！", 0));
  ASSERT_TRUE(center.idle(5000));
  EXPECT_EQ(service_->waitFor(1, milliseconds(5000)), std::vector<std::string>{"Velmora|Velmora: 蓄力槽已满！"});
  EXPECT_TRUE(logged(center, "shown: \"蓄力槽已满！\""));
}

TEST_F(DesktopNotifications, pending_reminders_go_to_the_scheduler_which_shows_them_after_the_game) {
  startBus();
  // The stand-in scheduler runs the command at once instead of at its time.
  fakeCommand("systemd-run", "while [ \"$1\" != \"--\" ]; do shift; done; shift; \"$@\"");
  fakeCommand("systemctl", "exit 0");
  {
    DesktopNotificationConfig config;
    config.program = VELMORA_DESKTOP_BINARY;
    DesktopNotificationCenter center(config);
    center.open("abc123");
    LocalNotification n = reminder("心全回复了。看看故事吧！", 300);
    center.handOver({n});
    EXPECT_TRUE(logged(center, "withdrew the reminders an earlier launch left"));
    EXPECT_TRUE(logged(center, "handed to the session scheduler: the reminder \"心全回复了。看看故事吧！\""));
    std::string args = booked("systemd-run");
    EXPECT_NE(args.find("--user\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--unit=velmora-reminder-abc123-3-" + std::to_string(n.fireAt) + "\n"), std::string::npos)
        << args;
    EXPECT_TRUE(args.find("--on-active=300s\n") != std::string::npos ||
                args.find("--on-active=299s\n") != std::string::npos)
        << args;
    EXPECT_NE(args.find("--notify\n心全回复了。看看故事吧！\n"), std::string::npos) << args;
    EXPECT_EQ(booked("systemctl"), "--user\nstop\nvelmora-reminder-abc123-*.timer\n");
  }
  EXPECT_EQ(service_->waitFor(1, milliseconds(5000)),
            std::vector<std::string>{"Velmora|Velmora: 心全回复了。看看故事吧！"})
      << "velmora --notify showed it";
}

TEST_F(DesktopNotifications, without_a_bus_or_a_scheduler_every_step_is_logged) {
  fakeCommand("systemd-run", "echo 'Failed to connect to bus: No medium found' >&2; exit 1");
  fakeCommand("systemctl", "echo 'Failed to connect to bus: No medium found' >&2; exit 1");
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
  std::string calls = booked("systemd-run");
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
