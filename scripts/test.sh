#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (ctest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
PRESET=${PRESET:-ci} "$root/scripts/build.sh"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
ctest --preset "${PRESET:-ci}" -j "$(nproc)"
