#!/usr/bin/env bash
# CPU of the game window on a static screen (the prologue's first line, once typed) under Xvfb:
# starts velmora-server on a free loopback port and a fresh player, opens the window in Xvfb,
# and samples the game's user + system CPU between SETTLE and SETTLE + SPAN seconds. Run once
# per renderer: RENDERER=opengl (default) or RENDERER=software.
#   bench/sdl/static_screen_cpu.sh            # from the worktree root, after a build
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
settle=${SETTLE:-12}
span=${SPAN:-20}
renderer=${RENDERER:-opengl}
work=$(mktemp -d)
cleanup() {
  [ -n "${game_pid:-}" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/velmora-server" --listen 127.0.0.1:0 --db "sqlite:$work/velmora.db" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 50); do
  address=$(sed -n 's/.*"event":"listening","address":"\([^"]*\)".*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "server did not start" >&2; exit 1; }

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY=$display SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=$renderer \
  "$bin/velmora" --server "http://$address" --documents "$work/documents" 2>"$work/game.log" &
game_pid=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
sleep "$settle"
before=$(cpu)
sleep "$span"
after=$(cpu)
grep -m1 "paced by" "$work/game.log" || true
awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$span" -v r="$renderer" \
  'BEGIN { printf "static screen, %s renderer: %.1f %% of a core over %d s\n", r, 100 * (a - b) / t / s, s }'
