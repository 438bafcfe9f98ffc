#!/usr/bin/env bash
# The SQLite WAL under the game's write mix at full rate, from loopback, for DURATION seconds
# (default 60): the item-use pair (get_item + consume_unmanaged, 32 players), new push devices and
# user/init.php side by side, with the per-address limits off so the load is not capped. The WAL
# file is sampled every 0.2 s; then the server is killed with SIGKILL and the database is checked:
# integrity, and every use the load was told of is still there.
# usage: bench/server/wal.sh            (DURATION=60)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
duration=${DURATION:-60}
bin=$root/build/bin
work=$root/build/bench-wal
rm -rf "$work"
mkdir -p "$work"
export VELMORA_BENCH_DIR=$work VELMORA_BENCH_BASE=/side/velmora/
pid=
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true; }
trap cleanup EXIT

B=MPFD-bench
form() {
  local out=$'\r\n\r\n' first=1
  while [ $# -gt 0 ]; do
    [ $first -eq 1 ] || out+=$'\r\n'
    out+="--$B"$'\r\n'"Content-Disposition: form-data; name=\"$1\""$'\r\n\r\n'"$2"
    first=0
    shift 2
  done
  printf '%s\r\n--%s--\r\n' "$out" "$B"
}
post() { curl -s -H "Content-Type: multipart/form-data; boundary=$B" --data-binary "@$3" "http://127.0.0.1:$1/side/velmora/$2"; }

echo '{"rules":{"start_item":100000000},"limits":{"registrations_per_minute":0,"push_devices_per_minute":0,"connections_per_address":0}}' > "$work/config.json"
"$bin/velmora-server" --listen 127.0.0.1:0 --db "sqlite:$work/wal.db" --config "$work/config.json" --workers 64 \
  --db-pool 64 --access-log off 2>"$work/server.err" &
pid=$!
port=
for _ in $(seq 1 200); do
  port=$(grep -o '"address":"127.0.0.1:[0-9]*' "$work/server.err" 2>/dev/null | grep -o '[0-9]*$' || true)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "velmora-server did not start: $(cat "$work/server.err")" >&2; exit 1; }

form app_ver 1 platform Android model bench platform_ver 1 > "$work/register.body"
: > "$work/players.txt"
for _ in $(seq 1 32); do
  answer=$(post "$port" user/register.php "$work/register.body")
  uid=$(echo "$answer" | grep -o '"uid":"[0-9]*"' | grep -o '[0-9]*')
  token=$(echo "$answer" | grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)
  echo "$uid $token" >> "$work/players.txt"
done
read -r uid token < "$work/players.txt"
form token "$token" uid "$uid" app_ver 1 platform Android model bench platform_ver 1 device_id bench > "$work/init.body"

peak=0
( while kill -0 "$pid" 2>/dev/null; do
    size=$(stat -c %s "$work/wal.db-wal" 2>/dev/null || echo 0)
    echo "$size"
    sleep 0.2
  done ) > "$work/wal-sizes.txt" &
sampler=$!
wrk -t32 -c32 -d"${duration}s" -s bench/server/consume.lua "http://127.0.0.1:$port" > "$work/consume.wrk" 2>&1 &
w1=$!
wrk -t4 -c16 -d"${duration}s" -s bench/server/push_register.lua "http://127.0.0.1:$port/side/velmora/push/register" > "$work/push.wrk" 2>&1 &
w2=$!
wrk -t4 -c16 -d"${duration}s" -s bench/server/init.lua "http://127.0.0.1:$port/side/velmora/user/init.php" > "$work/init.wrk" 2>&1 &
w3=$!
wait $w1 $w2 $w3
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
wait $sampler || true

peak=$(sort -n "$work/wal-sizes.txt" | tail -1)
uses=$(grep -o 'uses: [0-9]*' "$work/consume.wrk" | awk '{print $2}')
stored=$(sqlite3 "$work/wal.db" 'SELECT SUM(consume_count) FROM players')
integrity=$(sqlite3 "$work/wal.db" 'PRAGMA integrity_check')
devices=$(sqlite3 "$work/wal.db" 'SELECT COUNT(*) FROM push_devices')
rate() { grep 'Requests/sec' "$1" | awk '{print $2}'; }
echo "| duration | consume pair req/s | push/register req/s | init req/s | peak WAL | DB size | uses told / stored after SIGKILL | integrity |"
echo "|---|---|---|---|---|---|---|---|"
printf '| %ss | %s | %s | %s | %.1f MiB | %.1f MiB | %s / %s | %s |\n' "$duration" "$(rate "$work/consume.wrk")" \
  "$(rate "$work/push.wrk")" "$(rate "$work/init.wrk")" "$(echo "$peak / 1048576" | bc -l)" \
  "$(echo "$(stat -c %s "$work/wal.db") / 1048576" | bc -l)" "$uses" "$stored" "$integrity"
echo "push devices: $devices"
[ "$stored" -ge "$uses" ] && [ "$integrity" = ok ]
