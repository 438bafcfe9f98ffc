// velmora-headless: the game on the deterministic headless backend, driven by one JSON command per
// line on stdin with one JSON answer per line on stdout (see docs/headless.md).
#include "game/driver/autoplay.h"
#include "game/driver/headless_host.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: velmora-headless --server URL --documents DIR [--resources DIR] [--settings FILE]\n"
               "                        [--device android|ios] [--height H] [--seed N] [--epoch SECONDS] [--debug]\n"
               "                        [--autoplay [STAGES]] [--shots DIR]\n");
}

// "http://host:port" gets the game's path; a URL that already names a path is used as given.
std::string baseUrl(std::string url) {
  if (url.back() != '/') url += '/';
  std::size_t scheme = url.find("://");
  std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (path == url.size() - 1) url += "side/velmora/";
  return url;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  game::HeadlessOptions options;
#ifdef VELMORA_DEFAULT_RESOURCES
  options.resources = VELMORA_DEFAULT_RESOURCES;
#endif
  std::string settingsFile;
  std::string server;
  int autoplayStages = 0;
  std::string shots;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "velmora-headless: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--server") {
      server = value();
    } else if (arg == "--documents") {
      options.documents = value();
    } else if (arg == "--resources") {
      options.resources = value();
    } else if (arg == "--settings") {
      settingsFile = value();
    } else if (arg == "--device") {
      std::string kind = value();
      if (kind == "ios") {
        options.device.platformName = "iPhone OS";
        options.device.platformVersion = "9.3";
      } else if (kind != "android") {
        std::fprintf(stderr, "velmora-headless: --device is android or ios, not '%s'\n", kind.c_str());
        return 2;
      }
    } else if (arg == "--height") {
      options.device.actualContentHeight = std::atof(value().c_str());
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (arg == "--epoch") {
      options.wallClock = std::strtoll(value().c_str(), nullptr, 10);
    } else if (arg == "--autoplay") {
      // The count is optional: one lap (16 stages) unless a number follows.
      autoplayStages = 16;
      if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
        autoplayStages = std::atoi(argv[++i]);
        if (autoplayStages < 1) {
          std::fprintf(stderr, "velmora-headless: --autoplay needs at least 1 stage\n");
          return 2;
        }
      }
    } else if (arg == "--shots") {
      shots = value();
    } else if (arg == "--debug") {
      options.boot.isDebug = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "velmora-headless: unknown argument '%s'\n", arg.c_str());
      usage();
      return 2;
    }
  }
  if (options.documents.empty()) {
    std::fprintf(stderr, "velmora-headless: --documents DIR is required\n");
    usage();
    return 2;
  }
  if (!settingsFile.empty()) {
    std::string error;
    std::optional<game::Settings> loaded = game::loadSettings(settingsFile, error);
    if (!loaded) {
      std::fprintf(stderr, "velmora-headless: %s\n", error.c_str());
      return 2;
    }
    options.boot.settings = *loaded;
  }
  if (!server.empty()) options.boot.settings.urlBase = baseUrl(server);
  if (std::optional<std::string> problem = game::validateSettings(options.boot.settings)) {
    std::fprintf(stderr, "velmora-headless: %s\n", problem->c_str());
    return 2;
  }
  // stdout carries the answers only; developer lines go to stderr.
  game::print::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

  game::HeadlessHost host(options);
  if (autoplayStages > 0) {
    game::AutoplayOptions play;
    play.stages = autoplayStages;
    play.shots = shots.empty() ? options.documents.parent_path() / (options.documents.filename().string() + ".shots")
                               : std::filesystem::path(shots);
    play.log = [](const std::string& line) { std::fprintf(stderr, "autoplay: %s\n", line.c_str()); };
    game::AutoplayResult result = game::Autoplay(host, play).run();
    std::printf("autoplay: %d stage(s) cleared, %zu screens in %s (%s)\n", result.stagesCleared,
                result.screens.size(), play.shots.string().c_str(), result.stopReason.c_str());
    return result.finished ? 0 : 1;
  }
  game::CommandInterpreter interpreter(host);
  std::string line;
  while (!interpreter.finished() && std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << interpreter.run(line) << '\n' << std::flush;
  }
  return 0;
}
