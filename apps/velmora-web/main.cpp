// velmora-web: the game in a phone's browser. The page (shell.html) hands over where the game
// server is and which device the phone is, mounts the saved documents from IndexedDB and then
// starts this main, which boots the game on the SDL backend and lets the browser's animation frames
// drive it. The page's test hooks reach the same JSON commands as the headless runner.
#include "game/driver/command_interpreter.h"
#include "game/driver/launch_options.h"
#include "game/main.h"
#include "game/module/print.h"

#include "sdl/desktop.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmora;

// The browser owns time: a command can look at the game, not move its clock or wait for it.
class WebHost final : public game::DriverHost {
 public:
  explicit WebHost(engine::sdl::Desktop& desktop) : desktop_(desktop) {}
  engine::Platform& platform() override { return desktop_.platform(); }
  void advance(std::int64_t) override {}
  bool settleNetwork(int) override { return desktop_.platform().network().inFlight() == 0; }
  bool tap(double x, double y) override { return desktop_.tap(x, y); }
  std::vector<std::string> openedUrls() const override { return desktop_.backend().openedUrls(); }
  void setWallClock(std::int64_t) override {}

 private:
  engine::sdl::Desktop& desktop_;
};

struct WebGame {
  std::unique_ptr<engine::sdl::Desktop> desktop;
  std::unique_ptr<WebHost> host;
  std::unique_ptr<game::CommandInterpreter> commands;
  std::string lastAnswer;
};

WebGame* running = nullptr;

void frame(void*) {
  if (!running->desktop->stepRealTime(emscripten_get_now())) emscripten_cancel_main_loop();
}

std::string pageText(const char* script) {
  char* text = static_cast<char*>(emscripten_run_script_string(script));
  return text ? std::string(text) : std::string();
}

}  // namespace

extern "C" {

/// The page's test hook: one JSON command of the headless runner, its JSON answer.
EMSCRIPTEN_KEEPALIVE const char* velmora_command(const char* line) {
  if (!running) return "{\"error\":\"the game has not started\"}";
  running->lastAnswer = running->commands->run(line ? line : "");
  return running->lastAnswer.c_str();
}

/// The app opened by a URL (the page's "open" parameter, or a later hand-over from the page).
EMSCRIPTEN_KEEPALIVE void velmora_open_url(const char* url) {
  if (!running || !url || !*url) return;
  running->desktop->platform().dispatchSystemEvent(
      engine::SystemEvent{engine::SystemEventType::applicationOpen, std::string(url)});
}

/// The page's touch handler: the touch SDL has just queued is handled now, inside the handler, so
/// that a link the tap opens (`window.open`) carries the tap's user activation; the next frame
/// would be too late for the browser's popup rules.
EMSCRIPTEN_KEEPALIVE void velmora_pump_events() {
  if (running) running->desktop->backend().pumpEvents();
}

/// The phone's back button (the page's history state): the game's back key. 0 when the game had
/// nothing to go back to, so the page lets the browser go back.
EMSCRIPTEN_KEEPALIVE int velmora_back() {
  return running && running->desktop->platform().back() ? 1 : 0;
}

/// For tests: where button `index` (1-based) of the dialog on screen stands, as "x y width height"
/// in content units, so that a test answers it with a real touch; empty without one.
EMSCRIPTEN_KEEPALIVE const char* velmora_alert_button(int index) {
  static std::string answer;
  answer.clear();
  if (!running || !running->desktop->backend().alertLayer().active()) return "";
  if (auto b = running->desktop->backend().alertLayer().buttonBounds(index)) {
    answer = std::to_string(b->xMin) + " " + std::to_string(b->yMin) + " " + std::to_string(b->xMax - b->xMin) + " " +
             std::to_string(b->yMax - b->yMin);
  }
  return answer.c_str();
}

}  // extern "C"

int main() {
  // The page says where the game server is (its own origin unless told) and which phone this is.
  const std::string server = pageText("Module.velmoraServer || (location.origin + '/')");
  const std::string device = pageText("/iPhone|iPad|iPod/.test(navigator.userAgent) ? 'ios' : 'android'");
  const std::string debug = pageText("new URLSearchParams(location.search).has('debug') ? '1' : ''");
  std::vector<std::string> args{"velmora-web", "--server", server, "--documents", "/documents",
                                "--resources", "/resources", "--device", device};
  if (!debug.empty()) args.push_back("--debug");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string error;
  std::optional<game::LaunchOptions> launch = game::parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), error);
  if (!launch) {
    std::fprintf(stderr, "velmora-web: %s\n", error.c_str());
    return 1;
  }
  // Each browser is a device of its own, remembered beside the saved game.
  launch->device.deviceId = pageText(
      "(function(){try{var k='velmora-device-id',v=localStorage.getItem(k);"
      "if(!v){v=crypto.randomUUID();localStorage.setItem(k,v);}return v;}catch(e){return crypto.randomUUID();}})()");
  launch->device.model = "Velmora Web";
  launch->device.inBrowser = true;
  game::print::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

  setenv("VELMORA_FONT", "/fonts/velmora-cjk.otf", 1);
  setenv("VELMORA_FONT_BOLD", "/fonts/velmora-cjk.otf", 1);
  setenv("VELMORA_FONT_INDEX", "0", 1);
  setenv("VELMORA_FONT_FALLBACK", "/fonts/velmora-symbols.ttf", 1);
  setenv("VELMORA_FONT_FALLBACK_BOLD", "/fonts/velmora-symbols.ttf", 1);

  engine::sdl::DesktopConfig config;
  config.platform.device = launch->device;
  config.platform.randomSeed = static_cast<std::uint64_t>(emscripten_get_now() * 1000.0);
  config.sdl.windowWidth = static_cast<int>(launch->device.contentWidth);
  config.sdl.windowHeight = static_cast<int>(launch->device.actualContentHeight);
  config.sdl.fonts = engine::sdl::FontPaths::fromEnvironment();
  config.sdl.softwareRenderer = false;
  config.sdl.drawEveryFrame = true;
  config.sdl.launchUrls = true;

  running = new WebGame;
  running->desktop = std::make_unique<engine::sdl::Desktop>(config);
  if (!running->desktop->ok()) {
    std::fprintf(stderr, "velmora-web: cannot start: %s\n", running->desktop->backend().error().c_str());
    return 1;
  }
  running->host = std::make_unique<WebHost>(*running->desktop);
  running->commands = std::make_unique<game::CommandInterpreter>(*running->host);
  game::attachFolders(running->desktop->platform().storage(), launch->documents, "/tmp/velmora", launch->resources);
  // A fresh browser offers 输入继承码 on its start screen; the page's "notransfer" parameter turns it off.
  launch->boot.offerTransfer = pageText("new URLSearchParams(location.search).has('notransfer') ? '' : 'yes'") == "yes";
  game::boot(running->desktop->platform(), launch->boot);
  EM_ASM({ if (Module.velmoraStarted) Module.velmoraStarted(); });
  const std::string opened = pageText("Module.velmoraOpenUrl || ''");
  if (!opened.empty()) velmora_open_url(opened.c_str());
  emscripten_set_main_loop_arg(&frame, nullptr, 0, 1);
  return 0;
}
