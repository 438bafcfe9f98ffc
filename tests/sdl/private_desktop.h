// A desktop of the test's own for notifications: a private session bus (dbus-daemon) with a
// notification service that books what it is asked to show, stand-in commands (the session
// scheduler) at the front of PATH, and no user manager in reach. The environment comes back as it
// was when the object goes.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

/// org.freedesktop.Notifications as far as libnotify uses it, on a context and thread of its own.
class FakeNotificationService {
 public:
  explicit FakeNotificationService(const std::string& address);
  ~FakeNotificationService();
  /// Waits until `count` notifications arrived; each as "app|summary: body".
  std::vector<std::string> waitFor(std::size_t count, std::chrono::milliseconds timeout);

 private:
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                   GDBusMethodInvocation* invocation, gpointer self);
  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread loop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> shown_;
};

class PrivateDesktop {
 public:
  PrivateDesktop();
  ~PrivateDesktop();
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  /// Starts the bus and the service; DBUS_SESSION_BUS_ADDRESS points at it from now on.
  void startBus();
  FakeNotificationService& service() { return *service_; }
  /// A command on PATH that books its arguments, one per line, then runs the shell `body`.
  void fakeCommand(const std::string& name, const std::string& body);
  /// What the command was called with so far.
  std::string booked(const std::string& name) const;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::optional<std::string>> saved_;
  int busPid_ = -1;
  std::unique_ptr<FakeNotificationService> service_;
};

}  // namespace velmora::test
