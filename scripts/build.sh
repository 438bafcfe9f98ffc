#!/usr/bin/env bash
# Configures and builds the whole tree with Ninja into build/ (binaries in build/bin/).
# PRESET picks a CMake preset: "default" (RelWithDebInfo), "ci" (warnings are errors), "asan".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
preset=${PRESET:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
