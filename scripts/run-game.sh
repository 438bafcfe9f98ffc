#!/usr/bin/env bash
# Plays the built game: starts velmora-server on a local SQLite file, waits until it answers, then
# opens the game window. With no display the game runs offscreen, plays by itself and says where
# its screenshots went. The server stops when the game does.
#
#   VELMORA_HOME       where the database, the player's files and screenshots live (./run)
#   VELMORA_LISTEN     the server's address (127.0.0.1:0 = any free port)
#   VELMORA_AUTOPLAY   stages the offscreen game clears before it stops (16, one lap)
#   VELMORA_WEB=1      serve the browser build (build/web-dist) and print its URL instead of
#                      opening the window; the server runs until Ctrl-C
#   Further arguments go to the game (see `build/bin/velmora --help`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/bin
home=${VELMORA_HOME:-$root/run}
listen=${VELMORA_LISTEN:-127.0.0.1:0}
mkdir -p "$home"
log=$home/server.log

web=()
if [ "${VELMORA_WEB:-0}" = "1" ]; then
  if [ ! -f "$root/build/web-dist/index.html" ]; then
    echo "play: the browser build is missing; VELMORA_WEB=1 ./scripts/play.sh builds it" >&2
    exit 1
  fi
  web=(--web-root "$root/build/web-dist")
fi
"$bin/velmora-server" --listen "$listen" --db "sqlite:$home/velmora.db" --access-log "$home/access.log" "${web[@]}" 2>"$log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

# The server's first log line names the address it listens on.
address=""
for _ in $(seq 1 100); do
  address=$(sed -n 's/.*"event":"listening","address":"\([^"]*\)".*/\1/p' "$log" | head -n 1)
  [ -n "$address" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "play: velmora-server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "play: velmora-server did not report its address within 10 s (log: $log)" >&2
  exit 1
fi
echo "play: server on http://$address (SQLite $home/velmora.db, log $log)"

if [ ${#web[@]} -gt 0 ]; then
  echo "play: open http://$address/side/velmora/play/ in a phone's browser (Ctrl-C stops the server)"
  wait "$server"
  exit $?
fi

game=("$bin/velmora" --server "http://$address" --documents "$home/documents")

# The app-opening URL: links of the velmora:// scheme (the rewarded video's way back from the
# browser) open this build, which hands them to the running game. Registered the way Linux
# desktops know handlers: a .desktop entry in the user's applications folder and xdg-mime.
register_scheme() {
  local apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
  mkdir -p "$apps" || return 0
  local q=\"
  cat >"$apps/velmora.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Velmora
Comment=Velmora game (opens velmora:// links in the running game)
Exec=$q$bin/velmora$q --server http://$address --documents $q$home/documents$q %u
Terminal=false
NoDisplay=true
MimeType=x-scheme-handler/velmora;
ENTRY
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default velmora.desktop x-scheme-handler/velmora 2>/dev/null || true
  fi
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" 2>/dev/null || true
  fi
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  register_scheme
  echo "play: opening the game window (velmora:// links go to it)"
  "${game[@]}" "$@"
else
  shots=$home/shots-$(date +%Y%m%d-%H%M%S)
  echo "play: no display; the game plays ${VELMORA_AUTOPLAY:-16} stage(s) by itself offscreen"
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  status=0
  "${game[@]}" --offscreen --autoplay "${VELMORA_AUTOPLAY:-16}" --shots "$shots" "$@" 2>"$home/game.log" || status=$?
  echo "play: screenshots of every screen are in $shots (game log: $home/game.log)"
  exit $status
fi
