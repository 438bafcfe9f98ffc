#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (ctest).
# VELMORA_WEB=1 also builds the browser build (scripts/web.sh) and runs its browser test (label web).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
PRESET=${PRESET:-ci} "$root/scripts/build.sh"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
labels=(-LE web)
if [ "${VELMORA_WEB:-0}" = "1" ]; then
  "$root/scripts/web.sh"
  labels=()
fi
ctest --preset "${PRESET:-ci}" -j "$(nproc)" "${labels[@]}"
