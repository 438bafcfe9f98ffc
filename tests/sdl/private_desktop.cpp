/*
 * Swaps the process's session bus and command path for private ones and puts them back afterwards.
 * Construction saves and clears the environment, startBus launches a daemon and connects the
 * notification service to it, and fakeCommand writes scripts into a scratch folder. D-Bus calls
 * are handled on the service's own thread, which appends to a list under a mutex, while a test
 * blocks in waitFor on the condition variable. startBus must come before service(), which
 * dereferences a pointer that is null until then. Environment changes affect the whole process.
 */
#include "private_desktop.h"

#include "sdl/desktop_notifications.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora::test {

namespace {

// Keeps unset apart from empty, and copies the text because a later setenv may invalidate getenv's
// pointer.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

FakeNotificationService::FakeNotificationService(const std::string& address) : context_(g_main_context_new()) {
  // The calls are dispatched on a context of its own, run by a thread of its own.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection_) throw std::runtime_error(error ? error->message : "no connection");
  // GDBus checks incoming calls against these signatures, so a new method needs an entry here as
  // well as a branch in call().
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
  // Registered while context_ is the thread default, which is what makes GDBus dispatch the calls
  // there. `this` comes back as `self` in call().
  g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", info_->interfaces[0], &vtable,
                                    this, nullptr, nullptr);
  // The name is requested after the object exists, so a client that finds the name also finds the
  // object.
  GVariant* owned = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (owned) g_variant_unref(owned);
  // Pushing also acquired the context for this thread; it must be released before the loop thread
  // can iterate it.
  g_main_context_pop_thread_default(context_);
  loop_ = std::thread([this] {
    while (running_) g_main_context_iteration(context_, TRUE);
  });
}
FakeNotificationService::~FakeNotificationService() {
  // The flag goes first, then the wakeup: the loop blocks inside an iteration and reads the flag
  // only between two of them.
  running_ = false;
  g_main_context_wakeup(context_);
  // Joined before anything is released, so no call can run on a closed connection or a freed
  // context.
  loop_.join();
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_dbus_node_info_unref(info_);
  g_main_context_unref(context_);
}

std::vector<std::string> FakeNotificationService::waitFor(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so earlier arrivals count. On timeout the list is
  // returned as it is, possibly shorter than `count`.
  changed_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
  return shown_;
}

// Runs on the loop thread. Each branch must answer the invocation exactly once, or the caller
// waits for its reply.
void FakeNotificationService::call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                 GDBusMethodInvocation* invocation, gpointer self) {
  auto* service = static_cast<FakeNotificationService*>(self);
  std::string name = method;
  if (name == "Notify") {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    // "&s" borrows the text from `params`; the copies are made when the entry is built below.
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 1, "u", &replaces);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    {
      // The lock ends with this block, so a woken waiter can take the mutex at once.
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
    // An empty reply. Of the declared methods only CloseNotification gets here, since GDBus
    // rejects undeclared ones itself.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

PrivateDesktop::PrivateDesktop() {
  // An array, not a pointer to a literal, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/velmora-desktop-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot create a scratch folder");
  dir_ = pattern;
  // The destructor and fakeCommand use these by index: 0 bus address, 1 runtime folder, 2 PATH.
  saved_ = {env("DBUS_SESSION_BUS_ADDRESS"), env("XDG_RUNTIME_DIR"), env("PATH")};
  unsetenv("XDG_RUNTIME_DIR");  // systemd-run must never reach a real user manager from a test
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

PrivateDesktop::~PrivateDesktop() {
  // The service disconnects while its bus is still running.
  service_.reset();
  // busPid_ stays -1 until startBus, and kill(-1) would signal every process the user may signal.
  if (busPid_ > 0) kill(busPid_, SIGTERM);
  restore("DBUS_SESSION_BUS_ADDRESS", saved_[0]);
  restore("XDG_RUNTIME_DIR", saved_[1]);
  restore("PATH", saved_[2]);
  std::error_code ec;
  // The error_code overload doesn't throw on a failed removal, as suits a destructor.
  std::filesystem::remove_all(dir_, ec);
}

void PrivateDesktop::startBus() {
  std::string out;
  if (engine::sdl::runCommand({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, 5000, out) != 0) {
    throw std::runtime_error("dbus-daemon did not start: " + out);
  }
  // The first line is the address, the second the pid; stoi stops at the newline after the digits.
  std::string address = out.substr(0, out.find('\n'));
  busPid_ = std::stoi(out.substr(out.find('\n') + 1));
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  service_ = std::make_unique<FakeNotificationService>(address);
}

void PrivateDesktop::fakeCommand(const std::string& name, const std::string& body) {
  std::filesystem::create_directories(dir_ / "bin");
  // Quoted "$@" keeps each argument whole: calling it with a and "b c" appends the lines a and b
  // c. Calls accumulate in the .args file.
  std::ofstream(dir_ / "bin" / name) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (dir_ / (name + ".args")).string()
                                     << "'\n" << body << "\n";
  std::filesystem::permissions(dir_ / "bin" / name, std::filesystem::perms::owner_all);
  // Built from the saved PATH, not the current one, so repeated calls don't stack up the same
  // folder.
  setenv("PATH", ((dir_ / "bin").string() + ":" + saved_[2].value_or("/usr/bin:/bin")).c_str(), 1);
}

std::string PrivateDesktop::booked(const std::string& name) const {
  // A command that never ran has no file; the stream then fails to open and the result is empty.
  std::ifstream in(dir_ / (name + ".args"));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velmora::test
