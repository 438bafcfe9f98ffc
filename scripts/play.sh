#!/usr/bin/env bash
# Installs what is missing, builds, and plays: starts velmora-server on a local SQLite file and
# opens the game window. Without a display the headless game autoplays and writes screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [ "${VELMORA_WEB:-0}" = "1" ]; then
  "$root/scripts/web.sh"
fi
bin=$root/build/bin
if [ ! -x "$bin/velmora" ] || [ ! -x "$bin/velmora-server" ]; then
  echo "play: build finished but build/bin/velmora or velmora-server is missing" >&2
  exit 1
fi
exec "$root/scripts/run-game.sh" "$@"
