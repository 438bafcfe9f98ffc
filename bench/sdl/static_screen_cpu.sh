#!/usr/bin/env bash
# CPU of the game window on one screen under Xvfb: starts velmora-server on a free loopback port,
# opens the window in Xvfb and samples the game's user + system CPU between SETTLE and
# SETTLE + SPAN seconds. Run once per renderer: RENDERER=opengl (default; OpenGL even where it is
# rasterised on the CPU), RENDERER=software, or RENDERER=default (the game's own choice: the
# software renderer where OpenGL has no GPU under it, as under Xvfb).
# SCREEN picks the screen:
#   prologue (default)  a fresh player, the prologue's first line once typed (a static screen)
#   home                a player who cleared stage 1 (played headless first): her bob, the banner
#   profile             the profile overlay over home (a tap on the status plate)
#   charge              the charge screen with its ads (a tap on the footer's charge button)
#   album               the album (a tap on the footer's story button): a static screen
# The taps go through the X server (xdotool, bench/sdl/packages.txt) at the window's letterbox.
#   bench/sdl/static_screen_cpu.sh            # from the worktree root, after a build
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
"$root/scripts/setup.sh" "$root/bench/sdl/packages.txt"
settle=${SETTLE:-12}
span=${SPAN:-20}
renderer=${RENDERER:-opengl}
screen=${SCREEN:-prologue}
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

if [ "$screen" != prologue ]; then
  "$bin/velmora-headless" --server "http://$address" --documents "$work/documents" --autoplay 1 \
    >/dev/null 2>"$work/headless.log" || { tail -n 5 "$work/headless.log" >&2; exit 1; }
fi

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
driver=SDL_RENDER_DRIVER=$renderer
[ "$renderer" = default ] && driver=
DISPLAY=$display SDL_AUDIODRIVER=dummy VELMORA_FRAME_STATS=1 env $driver ${GAME_ENV:-} \
  "$bin/velmora" --server "http://$address" --documents "$work/documents" 2>"$work/game.log" &
game_pid=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
# A tap at content coordinates (640 x 1136), through the window's letterbox.
tap() {
  local wid geometry
  wid=$(DISPLAY=$display xdotool search --sync --name '^Velmora$' | head -n 1)
  geometry=$(DISPLAY=$display xdotool getwindowgeometry --shell "$wid")
  local w h
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  read -r x y < <(awk -v w="$w" -v h="$h" -v cx="$1" -v cy="$2" 'BEGIN {
    s = w / 640 < h / 1136 ? w / 640 : h / 1136
    printf "%d %d\n", (w - 640 * s) / 2 + cx * s, (h - 1136 * s) / 2 + cy * s }')
  DISPLAY=$display xdotool mousemove --window "$wid" "$x" "$y" click 1
}
case $screen in
  profile) sleep 8; tap 150 90 ;;
  charge) sleep 8; tap 240 1091 ;;
  album) sleep 8; tap 400 1091 ;;
esac
sleep "$settle"
before=$(cpu)
sleep "$span"
after=$(cpu)
grep -m1 "paced by" "$work/game.log" || true
echo "window peak RSS: $(awk '/VmHWM/ { printf "%.1f MB", $2 / 1024 }' "/proc/$game_pid/status")"
grep "frames:" "$work/game.log" | tail -n 1 || true
[ -n "${KEEP_LOG:-}" ] && cp "$work/game.log" "$KEEP_LOG"
awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$span" -v r="$renderer" \
  -v screen="$screen" 'BEGIN { printf "%s, %s renderer: %.1f %% of a core over %d s\n", screen, r, 100 * (a - b) / t / s, s }'
