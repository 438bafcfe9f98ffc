#include "game/driver/launch_options.h"

#include "game/module/settings.h"

#include "game/driver/autoplay.h"
#include "game/driver/command_interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace velmora::game {

const char* const launchUsage =
    "  --server URL          the game server (http://host:port or the full game URL)\n"
    "  --documents DIR       the player's saved files (required)\n"
    "  --resources DIR       the game's pictures, sounds and tables\n"
    "  --settings FILE       a JSON settings file (server URL, ad hosts, product numbers)\n"
    "  --device android|ios  the phone to present to the server (android)\n"
    "  --height H            content height: 1136, or e.g. 960 for a 3:2 screen\n"
    "  --seed N              random seed\n"
    "  --epoch SECONDS       the wall clock's start\n"
    "  --autoplay [STAGES]   play by itself until STAGES stages are cleared (16, one lap)\n"
    "  --shots DIR           where the autoplay's screenshots go (<documents>.shots)\n"
    "  --debug               developer build: debug lines and shortcuts\n"
    "  --transfer-offer      a fresh install's start screen offers 输入继承码 (a transfer code)\n";

std::filesystem::path LaunchOptions::shotsFolder() const {
  if (!shots.empty()) return shots;
  // With documents at /data/p1 and no --shots this gives /data/p1.shots.
  return documents.parent_path() / (documents.filename().string() + ".shots");
}

std::string gameBaseUrl(std::string url) {
  if (url.empty()) return url;
  if (url.back() != '/') url += '/';
  std::size_t scheme = url.find("://");
  // Skips the three characters of "://", whose own slashes would otherwise be taken for the start
  // of the path.
  std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (path == url.size() - 1) url += "side/velmora/";
  return url;
}

namespace {

// Accepts digits only, so "-5", "1.5" and an empty text are all refused.
bool wholeNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    // The cast matters because isdigit is undefined for negative char values, which non-ASCII
    // bytes can have.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv, std::string& error,
                                                const std::vector<std::string>& ownFlags) {
  LaunchOptions options;
  std::string settingsFile;
  std::string server;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool missing = false;
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        missing = true;
        return {};
      }
      return argv[++i];
    };
    auto number = [&](const std::string& text) -> bool {
      if (missing) {
        error = arg + " needs a value";
        return false;
      }
      if (!wholeNumber(text)) {
        error = arg + " needs a whole number, not '" + text + "'";
        return false;
      }
      return true;
    };
    if (arg == "--server" || arg == "--documents" || arg == "--resources" || arg == "--settings" ||
        arg == "--shots" || arg == "--device") {
      std::string text = value();
      if (missing) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      if (arg == "--server") server = text;
      if (arg == "--documents") options.documents = text;
      if (arg == "--resources") options.resources = text;
      if (arg == "--settings") settingsFile = text;
      if (arg == "--shots") options.shots = text;
      if (arg == "--device") {
        if (text == "ios") {
          options.device.platformName = "iPhone OS";
          options.device.platformVersion = "9.3";
        } else if (text != "android") {
          error = "--device is android or ios, not '" + text + "'";
          return std::nullopt;
        }
      }
    } else if (arg == "--height" || arg == "--seed" || arg == "--epoch") {
      std::string text = value();
      if (!number(text)) return std::nullopt;
      if (arg == "--height") {
        options.device.actualContentHeight = std::atof(text.c_str());
        if (options.device.actualContentHeight < 480 || options.device.actualContentHeight > 2272) {
          error = "--height is between 480 and 2272";
          return std::nullopt;
        }
      }
      if (arg == "--seed") options.seed = std::strtoull(text.c_str(), nullptr, 10);
      if (arg == "--epoch") options.epoch = std::strtoll(text.c_str(), nullptr, 10);
    } else if (arg == "--autoplay") {
      // The count is optional: one lap (16 stages) unless a number follows.
      options.autoplayStages = 16;
      if (i + 1 < argc && wholeNumber(argv[i + 1])) {
        options.autoplayStages = std::atoi(argv[++i]);
        if (options.autoplayStages < 1) {
          error = "--autoplay needs at least 1 stage";
          return std::nullopt;
        }
      }
    } else if (arg == "--debug") {
      options.boot.isDebug = true;
    } else if (arg == "--transfer-offer") {
      options.boot.offerTransfer = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (std::find(ownFlags.begin(), ownFlags.end(), arg) != ownFlags.end()) {
      options.rest.push_back(arg);
    } else {
      error = "unknown argument '" + arg + "'";
      return std::nullopt;
    }
  }
  if (options.help) return options;
  if (options.documents.empty()) {
    error = "--documents DIR is required";
    return std::nullopt;
  }
  if (!settingsFile.empty()) {
    std::optional<Settings> loaded = loadSettings(settingsFile, error);
    if (!loaded) return std::nullopt;
    options.boot.settings = *loaded;
  }
  if (!server.empty()) options.boot.settings.urlBase = gameBaseUrl(server);
  if (std::optional<std::string> problem = validateSettings(options.boot.settings)) {
    error = *problem;
    return std::nullopt;
  }
  return options;
}

std::optional<LaunchOptions> readCommandLine(int argc, const char* const* argv, const char* program,
                                             const std::vector<std::string>& ownFlags, const char* ownUsage,
                                             int& exitCode) {
  std::string error;
  std::optional<LaunchOptions> launch = parseLaunchOptions(argc, argv, error, ownFlags);
  if (launch && !launch->help) {
    // Filled in here only; parseLaunchOptions itself leaves the folder empty when the option is
    // absent.
    if (launch->resources.empty()) launch->resources = VELMORA_DEFAULT_RESOURCES;
    return launch;
  }
  if (!launch) std::fprintf(stderr, "%s: %s\n", program, error.c_str());
  std::fprintf(stderr, "usage: %s --documents DIR [options]\n%s%s", program, launchUsage, ownUsage);
  // A result that gets this far can only be a help request. On success the function has returned
  // earlier and exitCode keeps the caller's value.
  exitCode = launch ? 0 : 2;
  return std::nullopt;
}

void attachFolders(engine::Storage& storage, const std::filesystem::path& documents,
                   std::filesystem::path temporary, const std::filesystem::path& resources) {
  if (temporary.empty()) temporary = documents.parent_path() / (documents.filename().string() + ".tmp");
  // With an error code the calls below report failure without throwing, and an existing folder is
  // no error; the roots are set in either case.
  std::error_code ignored;
  std::filesystem::create_directories(documents, ignored);
  std::filesystem::create_directories(temporary, ignored);
  storage.setRoot(engine::BaseDir::documents, documents);
  storage.setRoot(engine::BaseDir::temporary, temporary);
  storage.setRoot(engine::BaseDir::resource, resources);
}

int runDriver(DriverHost& host, const LaunchOptions& options, const char* program,
              const std::function<std::optional<Json>(const Json& command)>& extra) {
  // Autoplay returns before stdin is touched, so no commands are read in this mode.
  if (options.autoplayStages > 0) {
    AutoplayOptions play;
    play.stages = options.autoplayStages;
    play.shots = options.shotsFolder();
    play.log = [program](const std::string& line) { std::fprintf(stderr, "%s: autoplay: %s\n", program, line.c_str()); };
    AutoplayResult result = Autoplay(host, play).run();
    // Game time is converted from milliseconds: 90000 prints as 1.5 min.
    std::printf("autoplay: %d stage(s) cleared, %zu screens in %s, %.1f min of game time (%s)\n",
                result.stagesCleared, result.screens.size(), play.shots.string().c_str(),
                static_cast<double>(result.virtualMs) / 60000.0, result.stopReason.c_str());
    std::fflush(stdout);
    return result.finished ? 0 : 1;
  }
  CommandInterpreter interpreter(host);
  std::string line;
  // The finished test comes before the read, so after "quit" the loop ends without waiting for
  // another line.
  while (!interpreter.finished() && std::getline(std::cin, line)) {
    // Blank lines get no answer, including the lone carriage return left by a CRLF line ending.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::optional<Json> answer;
    if (extra) {
      // Text that does not decode to an object skips extra and goes to the interpreter as it came.
      // A command that extra answers never reaches the interpreter.
      if (std::optional<Json> command = json::decode(line); command && command->is_object()) answer = extra(*command);
    }
    // Flushed per answer, because the other side may wait for it before sending its next command.
    std::cout << (answer ? json::encode(*answer) : interpreter.run(line)) << '\n' << std::flush;
  }
  return 0;
}

}  // namespace velmora::game
