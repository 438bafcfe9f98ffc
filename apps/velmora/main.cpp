// velmora: the game on the desktop backend. In a window by default; with --offscreen (or with no
// display) it runs without one, driven by JSON command lines on stdin as velmora-headless is, plus
// {"cmd":"screenshot","path":PATH}; --autoplay plays by itself and keeps a picture of every screen.
// `velmora velmora://…` (how the desktop opens a link of our scheme) hands the URL to the game
// already running and exits; with none running the game starts and is opened by that URL.
// `velmora --notify TEXT` only shows TEXT through the desktop's notification service: the session
// scheduler runs it for a reminder that comes due after the game has closed.
#include "desktop_host.h"
#include "sdl/desktop_notifications.h"

#include "game/driver/launch_options.h"
#include "game/module/print.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

int notifyCommand(int argc, char** argv) {
  std::string title = "Velmora";
  std::string text;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--title" && i + 1 < argc) {
      title = argv[++i];
    } else if (text.empty() && !arg.empty()) {
      text = arg;
    } else {
      std::fprintf(stderr, "usage: velmora --notify TEXT [--title TITLE]\n");
      return 2;
    }
  }
  if (text.empty()) {
    std::fprintf(stderr, "usage: velmora --notify TEXT [--title TITLE]\n");
    return 2;
  }
  std::string error;
  if (!velmora::engine::sdl::showDesktopNotification("Velmora", title, text, error)) {
    std::fprintf(stderr, "velmora: the reminder \"%s\" could not be shown: %s\n", text.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc > 1 && std::string(argv[1]) == "--notify") return notifyCommand(argc, argv);
  // An app-opening URL among the arguments goes to the running game if there is one.
  std::optional<std::string> openedBy;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i > 0 && arg.substr(0, 10) == "velmora://") {
      if (!engine::sdl::isAppUrl(arg)) {
        std::fprintf(stderr, "velmora: not an app URL (too long, or control characters)\n");
        return 2;
      }
      openedBy = std::string(arg);
      continue;
    }
    args.push_back(argv[i]);
  }
  if (openedBy && engine::sdl::forwardUrl(*openedBy)) return 0;
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();

  int exitCode = 0;
  std::optional<game::LaunchOptions> launch = game::readCommandLine(
      argc, argv, "velmora", {"--offscreen", "--desktop-notifications"},
      "  --offscreen           no window: JSON commands on stdin (as velmora-headless, plus\n"
      "                        {\"cmd\":\"screenshot\",\"path\":PATH}), or --autoplay\n"
      "  --desktop-notifications  offscreen too, reminders go to the desktop's notification\n"
      "                        service and session scheduler (a window always uses them)\n"
      "  --notify TEXT         only show TEXT as a desktop notification (what a reminder runs)\n",
      exitCode);
  if (!launch) return exitCode;
  // Without a display there is no window to open: the same as asking for --offscreen.
  auto given = [&](const char* flag) { return std::find(launch->rest.begin(), launch->rest.end(), flag) != launch->rest.end(); };
  const bool offscreen = given("--offscreen") || (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr);
  game::print::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  // A player in the window is offered a transfer code beside the normal start on a fresh install;
  // scripted and autoplayed runs start by themselves unless asked to (--transfer-offer).
  if (!offscreen && launch->autoplayStages == 0) launch->boot.offerTransfer = true;

  app::DesktopHost host(*launch, offscreen, given("--desktop-notifications"));
  if (!host.ok()) {
    std::fprintf(stderr, "velmora: no window could be opened: %s\n", host.error().c_str());
    return 1;
  }
  host.start();
  host.listenForUrls();
  if (openedBy) host.openedBy(*openedBy);
  // In a window the game runs in real time; a script or the autoplay steps it instead.
  if (!host.offscreen() && launch->autoplayStages == 0) return host.run();
  if (!host.offscreen()) std::fprintf(stderr, "velmora: autoplay in the window, faster than real time\n");
  return game::runDriver(host, *launch, "velmora", [&host](const game::Json& command) -> std::optional<game::Json> {
    if (command.value("cmd", "") != "screenshot") return std::nullopt;
    if (!command.contains("path") || !command["path"].is_string() || command["path"].get<std::string>().empty()) {
      return game::Json{{"error", "screenshot needs \"path\""}};
    }
    std::string path = command["path"].get<std::string>();
    if (!host.screenshot(path)) return game::Json{{"error", "cannot write " + path}};
    return game::Json{{"ok", true}, {"path", path}};
  });
}
