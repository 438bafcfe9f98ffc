#!/usr/bin/env bash
# One headless lap against a local velmora-server: wall time and peak memory (/usr/bin/time), the
# requests the game sent (by path, from the server's access log) and the game's fsyncs (strace,
# in a second lap of its own so tracing does not slow the timed one).
#   bench/game/lap.sh                 # STAGES=16; GAME=headless or GAME=offscreen (velmora --offscreen)
# HEADLESS=PATH runs another velmora-headless (a build to compare with) against this server.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/bin
stages=${STAGES:-16}
game=${GAME:-headless}
work=$(mktemp -d)
cleanup() {
  [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {
  "$bin/velmora-server" --listen 127.0.0.1:0 --db "sqlite:$work/$1.db" --access-log "$work/$1.access" \
    2>"$work/$1.server.log" &
  server_pid=$!
  address=
  for _ in $(seq 100); do
    address=$(sed -n 's/.*"event":"listening","address":"\([^"]*\)".*/\1/p' "$work/$1.server.log" | head -n 1)
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || { echo "server did not start" >&2; exit 1; }
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=; }
game_command() {
  if [ "$game" = offscreen ]; then
    echo env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy VELMORA_FRAME_STATS=1 "$bin/velmora" --offscreen --shots "$work/$1.shots"
  else
    echo "${HEADLESS:-$bin/velmora-headless}"
  fi
}

start_server timed
# shellcheck disable=SC2046
/usr/bin/time -f "%e s wall, %U s user, %S s sys, %M KB peak RSS" -o "$work/time" \
  $(game_command timed) --server "http://$address" --documents "$work/timed.documents" --autoplay "$stages" \
  >"$work/timed.out" 2>"$work/timed.err" || { tail -n 20 "$work/timed.err" >&2; exit 1; }
stop_server
echo "$game lap of $stages stages: $(cat "$work/time")"
grep -h "picture cache:" "$work/timed.err" || true
total=$(wc -l <"$work/timed.access")
echo "requests: $total ($(awk -v t="$total" -v s="$stages" 'BEGIN { printf "%.1f", t / s }') per stage)"
sed -n 's/.*"path":"\([^"?]*\).*/\1/p' "$work/timed.access" | sed 's|.*/velmora/||' | sort | uniq -c | sort -rn | head -n 12

start_server traced
# shellcheck disable=SC2046
strace -f -qq -c -e trace=fsync,fdatasync -o "$work/strace" \
  $(game_command traced) --server "http://$address" --documents "$work/traced.documents" --autoplay "$stages" \
  >/dev/null 2>"$work/traced.err" || { tail -n 20 "$work/traced.err" >&2; exit 1; }
stop_server
fsyncs=$(awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END { print n + 0 }' "$work/strace")
echo "fsyncs: $fsyncs ($(awk -v t="$fsyncs" -v s="$stages" 'BEGIN { printf "%.1f", t / s }') per stage)"
