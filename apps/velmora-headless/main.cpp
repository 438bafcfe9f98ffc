// velmora-headless: the game on the deterministic headless backend, driven by one JSON command per
// line on stdin with one JSON answer per line on stdout (see docs/headless.md), or autoplaying.
#include "game/driver/headless_host.h"
#include "game/driver/launch_options.h"
#include "game/module/print.h"

#include <cstdio>

int main(int argc, char** argv) {
  using namespace velmora;
  int exitCode = 0;
  std::optional<game::LaunchOptions> launch = game::readCommandLine(argc, argv, "velmora-headless", {}, "", exitCode);
  if (!launch) return exitCode;
  // stdout carries the answers only; developer lines go to stderr.
  game::print::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });

  game::HeadlessHost host(game::HeadlessOptions::from(*launch));
  return game::runDriver(host, *launch, "velmora-headless");
}
