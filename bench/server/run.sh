#!/usr/bin/env bash
# velmora-server on loopback, in one run: user/init.php and the get_item + consume pair on SQLite and
# on PostgreSQL (both durable: SQLite synchronous=FULL, PostgreSQL fsync on), beside nginx serving a
# static JSON file of the size of the init answer (the HTTP ceiling of this machine) and pgbench -N
# (8 clients) and pgbench -S (select-only, 64 clients as the init line) on the same PostgreSQL;
# then connections: init.php with and without 10,000 held keep-alive connections
# (each held one asks once during the run), the server's memory with 10,000 idle connections, and a
# normal request every 20 ms while 2,000 clients trickle request heads. Bounded: every wrk, pgbench and
# connection run lasts DURATION seconds (the idle hold a few seconds).
# usage: bench/server/run.sh            (DURATION=10 by default; HELD=10000 DRIPPING=2000;
#                                        BASELINE_SERVER=path/to/an/older/velmora-server adds its init.php line;
#                                        CONNECTIONS=0 stops after the database lines)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
duration=${DURATION:-10}
held=${HELD:-10000}
dripping=${DRIPPING:-2000}
"$root/scripts/setup.sh" "$root/bench/server/packages.txt"
PRESET=${PRESET:-ci} "$root/scripts/build.sh" >/dev/null

work=$root/build/bench-server
rm -rf "$work"
mkdir -p "$work/www"
export VELMORA_BENCH_DIR=$work
bin=$root/build/bin
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [ -f "$work/pg.state" ] && "$bin/velmora_test_postgres" stop "$work/pg.state" >/dev/null || true
}
trap cleanup EXIT

B=MPFD-bench
form() {  # name value ... -> the game's body layout
  local out=$'\r\n\r\n' first=1
  while [ $# -gt 0 ]; do
    [ $first -eq 1 ] || out+=$'\r\n'
    out+="--$B"$'\r\n'"Content-Disposition: form-data; name=\"$1\""$'\r\n\r\n'"$2"
    first=0
    shift 2
  done
  printf '%s\r\n--%s--\r\n' "$out" "$B"
}
post() {  # port path body-file
  curl -s -H "Content-Type: multipart/form-data; boundary=$B" --data-binary "@$3" "http://127.0.0.1:$1/side/velmora/$2"
}
start_server() {  # db log -> port in $server_port
  # shellcheck disable=SC2086
  "${server_bin:-$bin/velmora-server}" --listen 127.0.0.1:0 --db "$1" --config "$work/bench-config.json" \
    ${server_flags:---workers 64} --db-pool 64 --access-log "$work/$2.access.log" 2>"$work/$2.err" &
  pids+=($!)
  server_pid=$!
  for _ in $(seq 1 200); do
    port=$(grep -o '"address":"127.0.0.1:[0-9]*' "$work/$2.err" 2>/dev/null | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && { server_port=$port; return; }
    sleep 0.05
  done
  echo "velmora-server did not start: $(cat "$work/$2.err")" >&2
  exit 1
}
players() {  # port count -> players.txt (uid token per line)
  form app_ver 1 platform Android model bench platform_ver 1 > "$work/register.body"
  : > "$work/players.txt"
  for _ in $(seq 1 "$2"); do
    answer=$(post "$1" user/register.php "$work/register.body")
    uid=$(echo "$answer" | grep -o '"uid":"[0-9]*"' | grep -o '[0-9]*')
    token=$(echo "$answer" | grep -o '"token":"[0-9a-f]*"' | cut -d'"' -f4)
    echo "$uid $token" >> "$work/players.txt"
  done
  read -r uid token < "$work/players.txt"
  form token "$token" uid "$uid" app_ver 1 platform Android model bench platform_ver 1 device_id bench > "$work/init.body"
}
check_init() {  # port: the player of init.body is one of that server's, else every answer is a refusal
  post "$1" user/init.php "$work/init.body" | grep -q '"type":"init"' \
    || { echo "bench: user/init.php on port $1 refuses the benchmark's player" >&2; exit 1; }
}
wrk_run() {  # label url script threads connections
  local out="$work/$(echo "$1" | tr -c "a-zA-Z0-9\n" "_").wrk"
  wrk -t"$4" -c"$5" -d"${duration}s" --latency -s "$3" "$2" > "$out" 2>&1
  rps=$(grep 'Requests/sec' "$out" | awk '{print $2}')
  p99=$(grep -E '^ +99%' "$out" | awk '{print $2}')
  extra=$(grep -o 'uses/s: [0-9]*' "$out" | awk '{print $2}' || true)
  errors=$(grep -E 'Non-2xx|Socket errors' "$out" | tr -s ' ' | tr '\n' ';' || true)
  printf '| %s | %s | %s | %s | %s |\n' "$1" "$rps" "$p99" "${extra:--}" "${errors:-none}" | tee -a "$work/results.md"
}

echo '{"rules":{"start_item":100000000},"limits":{"connections_per_address":0}}' > "$work/bench-config.json"
"$bin/velmora_test_postgres" start "$work/pg.state" durable >/dev/null
pg_url=$(head -n1 "$work/pg.state")
pg_admin=${pg_url%/velmora}

echo "| what | requests/s | p99 | uses/s | errors |" | tee "$work/results.md"
echo "|---|---|---|---|---|" | tee -a "$work/results.md"

start_server "sqlite:$work/velmora.db" sqlite
sqlite_port=$server_port
sqlite_pid=$server_pid
players "$sqlite_port" 64
init_size=$(post "$sqlite_port" user/init.php "$work/init.body" | wc -c)

# nginx: the same size of JSON answer as user/init.php, from a static file.
head -c "$init_size" /dev/zero | tr '\0' ' ' | sed 's/^ /{/; s/ $/}/' > "$work/www/init.json"
nginx_port=$((20000 + RANDOM % 20000))
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  server { listen 127.0.0.1:$nginx_port; location / { root $work/www; default_type application/json; } }
}
CONF
chmod o+rx "$root/build" "$work" "$work/www"
nginx -c "$work/nginx.conf" -p "$work"
wrk_run "nginx static JSON ($init_size bytes)" "http://127.0.0.1:$nginx_port/init.json" /dev/null 8 64

check_init "$sqlite_port"
wrk_run "sqlite user/init.php" "http://127.0.0.1:$sqlite_port/side/velmora/user/init.php" bench/server/init.lua 8 64
if [ -n "${BASELINE_SERVER:-}" ]; then
  # The same line against another build of the server (the one before a change), on a database of its own.
  cp "$work/init.body" "$work/init.body.sqlite"
  cp "$work/players.txt" "$work/players.txt.sqlite"
  server_bin=$BASELINE_SERVER server_flags="--threads 128" start_server "sqlite:$work/baseline.db" baseline
  baseline_pid=$server_pid
  players "$server_port" 1
  wrk_run "sqlite user/init.php, $(basename "$BASELINE_SERVER")" "http://127.0.0.1:$server_port/side/velmora/user/init.php" bench/server/init.lua 8 64
  kill "$baseline_pid"
  cp "$work/init.body.sqlite" "$work/init.body"
  cp "$work/players.txt.sqlite" "$work/players.txt"
fi
export VELMORA_BENCH_BASE=/side/velmora/
wrk_run "sqlite get_item + consume_unmanaged" "http://127.0.0.1:$sqlite_port" bench/server/consume.lua 64 64

cp "$work/init.body" "$work/init.body.sqlite"
start_server "$pg_url" postgres
pg_port=$server_port
players "$pg_port" 64
check_init "$pg_port"
wrk_run "postgresql user/init.php" "http://127.0.0.1:$pg_port/side/velmora/user/init.php" bench/server/init.lua 8 64
wrk_run "postgresql get_item + consume_unmanaged" "http://127.0.0.1:$pg_port" bench/server/consume.lua 64 64

psql -q -d "$pg_admin/postgres" -c 'CREATE DATABASE pgbench' >/dev/null
pgbench -i -s 10 -q "$pg_admin/pgbench" >/dev/null 2>&1
pgbench -N -c 8 -j 4 -T "$duration" "$pg_admin/pgbench" > "$work/pgbench.txt" 2>&1
tps=$(grep -o 'tps = [0-9.]*' "$work/pgbench.txt" | head -n1 | awk '{print $3}')
printf '| pgbench -N -c 8 -j 4 (fsync on) | %s tps | - | - | - |\n' "$tps" | tee -a "$work/results.md"
# Select-only at the init line's client count (64), with pgbench's simple and prepared protocols.
for mode in simple prepared; do
  pgbench -S -M "$mode" -c 64 -j 8 -T "$duration" "$pg_admin/pgbench" > "$work/pgbench-S-$mode.txt" 2>&1
  s_tps=$(grep -o 'tps = [0-9.]*' "$work/pgbench-S-$mode.txt" | head -n1 | awk '{print $3}')
  s_p99=$(grep -o 'latency average = [0-9.]* ms' "$work/pgbench-S-$mode.txt" | awk '{print $4}')
  printf '| pgbench -S -M %s -c 64 -j 8 | %s tps | (mean %s ms) | - | - |\n' "$mode" "$s_tps" "$s_p99" | tee -a "$work/results.md"
  [ "$mode" = simple ] && select_tps=$s_tps
done
pg_init_rps=$(grep '^| postgresql user/init.php ' "$work/results.md" | cut -d'|' -f3 | xargs)
pg_uses=$(grep '^| postgresql get_item' "$work/results.md" | cut -d'|' -f5 | xargs)
printf '| ratios | postgresql init / pgbench -S (simple): %s; consume uses/s / pgbench -N: %s | - | - | - |\n' \
  "$(awk -v a="$pg_init_rps" -v b="$select_tps" 'BEGIN{printf "%.2f", a/b}')" \
  "$(awk -v a="$pg_uses" -v b="$tps" 'BEGIN{printf "%.2f", a/b}')" | tee -a "$work/results.md"
if [ "${CONNECTIONS:-1}" = 0 ]; then
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); results in $work/results.md"
  exit 0
fi
# Connections, on the SQLite server: its memory with $held idle connections, the same wrk run without
# and with $held held connections, and a normal request every 20 ms beside $dripping slow heads.
# The SQLite server's own player again (the PostgreSQL one would only be refused there).
cp "$work/init.body.sqlite" "$work/init.body"
check_init "$sqlite_port"
rss_kb() { grep VmRSS "/proc/$1/status" | awk '{print $2}'; }
open_connections() { curl -s "http://127.0.0.1:$1/metrics" | grep '^velmora_open_connections ' | awk '{print $2}'; }
wait_open() {  # port count: until the server has that many connections open (at most 30 s)
  for _ in $(seq 1 300); do [ "$(open_connections "$1")" -ge "$2" ] 2>/dev/null && return; sleep 0.1; done
}
load=(--port "$sqlite_port" --path /side/velmora/user/init.php --body-file "$work/init.body"
      --content-type "multipart/form-data; boundary=$B")

rss_before=$(rss_kb "$sqlite_pid")
"$bin/velmora_connection_load" hold "${load[@]}" --connections "$held" --seconds 6 --idle > "$work/idle.txt" 2>&1 &
idle_pid=$!
wait_open "$sqlite_port" "$held"
sleep 1
rss_idle=$(rss_kb "$sqlite_pid")
open_idle=$(open_connections "$sqlite_port")
wait "$idle_pid" || true
printf '| server RSS with %s idle connections | %s MB (%s MB before them; open: %s) | - | - | - |\n' "$held" \
  "$((rss_idle / 1024))" "$((rss_before / 1024))" "$open_idle" | tee -a "$work/results.md"

wrk_run "sqlite user/init.php, no held connections" "http://127.0.0.1:$sqlite_port/side/velmora/user/init.php" bench/server/init.lua 8 64
"$bin/velmora_connection_load" hold "${load[@]}" --connections "$held" --seconds $((duration + 6)) > "$work/held.txt" 2>&1 &
hold_pid=$!
wait_open "$sqlite_port" "$held"
sleep 2
wrk_run "sqlite user/init.php, $held held connections" "http://127.0.0.1:$sqlite_port/side/velmora/user/init.php" bench/server/init.lua 8 64
wait "$hold_pid" || true
printf '| the %s held connections, each asking once during the run | %s | - | - | - |\n' "$held" "$(cat "$work/held.txt")" \
  | tee -a "$work/results.md"

timeouts_before=$(curl -s "http://127.0.0.1:$sqlite_port/metrics" | grep '^velmora_request_head_timeouts_total ' | awk '{print $2}')
# 20 s at least: the slow clients start within the first 9.5 s, and each is cut off by the 10 s head
# limit (and comes back) once meanwhile.
drip_seconds=$((duration > 20 ? duration : 20))
"$bin/velmora_connection_load" drip "${load[@]}" --connections "$dripping" --seconds "$drip_seconds" > "$work/drip.txt" 2>&1 || true
timeouts_after=$(curl -s "http://127.0.0.1:$sqlite_port/metrics" | grep '^velmora_request_head_timeouts_total ' | awk '{print $2}')
printf '| a normal request every 20 ms for %s s beside %s clients trickling heads | %s; heads timed out: %s | - | - | - |\n' "$drip_seconds" "$dripping" \
  "$(cat "$work/drip.txt")" "$((timeouts_after - timeouts_before))" | tee -a "$work/results.md"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); results in $work/results.md"
