// The command line both game mains share (the headless runner and the desktop build): where the
// server and the folders are, which device to pretend to be, and whether to autoplay.
#pragma once

#include "game/main.h"
#include "game/module/json.h"

#include <velmora/engine/device.h>
#include <velmora/engine/storage.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::game {

struct LaunchOptions {
  BootOptions boot;
  std::filesystem::path documents;
  std::filesystem::path resources;
  engine::DeviceProfile device;
  std::optional<std::uint64_t> seed;
  std::optional<std::int64_t> epoch;
  int autoplayStages = 0;  ///< 0: no autoplay
  std::filesystem::path shots;
  /// Arguments the shared parser did not know, in order, for the main to read.
  std::vector<std::string> rest;
  bool help = false;

  /// Where autoplay pictures go: --shots, or "<documents>.shots" beside the documents folder.
  std::filesystem::path shotsFolder() const;
};

/// The shared options' usage lines.
extern const char* const launchUsage;

/// "http://host:port" gets the game's path; a URL that already names a path is used as given.
std::string gameBaseUrl(std::string url);

class DriverHost;

/// Plays by itself (--autoplay) or runs one JSON command per line from stdin, one answer per line
/// on stdout, until "quit" or the end of input. `extra` may answer commands of its own backend
/// first (the desktop's "screenshot"); it returns nothing for the commands it leaves alone.
/// The exit code: 0, or 1 when the autoplay stopped short.
int runDriver(DriverHost& host, const LaunchOptions& options, const char* program,
              const std::function<std::optional<Json>(const Json& command)>& extra = {});

/// Reads argv[1..]; on a bad argument returns nothing and says why in `error`. --documents is
/// required unless --help was given. Settings come from --settings, then --server. Flags in
/// `ownFlags` (a main's own switches) are kept in `rest`; any other unknown argument is an error.
std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv, std::string& error,
                                                const std::vector<std::string>& ownFlags = {});

/// parseLaunchOptions for a main: on --help prints the usage (with the main's `ownUsage` lines) and
/// sets `exitCode` to 0, on a bad argument prints the problem and the usage and sets 2; either way
/// returns nothing.
/// Without --resources the game reads the build's resource folder.
std::optional<LaunchOptions> readCommandLine(int argc, const char* const* argv, const char* program,
                                             const std::vector<std::string>& ownFlags, const char* ownUsage,
                                             int& exitCode);

/// Points the platform's folders at the player's documents, a temporary folder (empty:
/// "<documents>.tmp" beside it) and the resources, making the first two as needed.
void attachFolders(engine::Storage& storage, const std::filesystem::path& documents,
                   std::filesystem::path temporary, const std::filesystem::path& resources);

}  // namespace velmora::game
