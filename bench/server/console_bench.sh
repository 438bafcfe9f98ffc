#!/usr/bin/env bash
# The operator console's pages on real volumes, on SQLite and on PostgreSQL: a generated database of
# PLAYERS players (100,000) registered over 60 days and EVENTS analytics events (5,000,000: ad shows
# and taps, story clears, scene changes), with their grants and item uses; the server rolls the events
# up in the background (the time it takes is reported), then each page is asked RUNS times (10) by a
# signed-in operator and its median and slowest answer are printed. Loopback only; bounded.
# usage: bench/server/console_bench.sh        (PLAYERS=100000 EVENTS=5000000 RUNS=10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
players=${PLAYERS:-100000}
events=${EVENTS:-5000000}
runs=${RUNS:-10}
"$root/scripts/setup.sh" "$root/bench/server/packages.txt"
PRESET=${PRESET:-ci} "$root/scripts/build.sh" >/dev/null

work=$root/build/bench-console
rm -rf "$work"
mkdir -p "$work"
bin=$root/build/bin
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -f "$work/pg.state" ] && "$bin/velmora_test_postgres" stop "$work/pg.state" >/dev/null || true
}
trap cleanup EXIT
password="bench console password"
base_time=$(( $(date +%s) - 60 * 86400 ))
span=$(( 60 * 86400 ))

# The same rows in either dialect: {SERIES n} is 1..n.
generate() {  # dialect
  local series
  if [ "$1" = sqlite ]; then
    series() { echo "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < $1) SELECT i FROM s)"; }
  else
    series() { echo "(SELECT generate_series(1::bigint, $1::bigint) AS i)"; }
  fi
  cat <<SQL
BEGIN;
INSERT INTO players (id, token_hash, item, consume_count, app_ver, platform, created_at, seen_at)
  SELECT i, 'x', 5, 0, '1', 'Android', $base_time + i * $span / $players, $base_time + i * $span / $players
  FROM $(series "$players") AS n;
INSERT INTO grants (player_id, grant_key, amount, created_at)
  SELECT i, 'start', 3, $base_time + i * $span / $players FROM $(series "$players") AS n;
INSERT INTO grants (player_id, grant_key, amount, created_at)
  SELECT i, CASE i % 4 WHEN 0 THEN 'share:stage-3' WHEN 1 THEN 'review' WHEN 2 THEN 'reward:2:' || i ELSE 'share:roulette-' || i END,
         1, $base_time + i * $span / $players + 3600 FROM $(series "$players") AS n;
INSERT INTO deal_tokens (token, player_id, created_at, used, transaction_id, used_at)
  SELECT 't' || i, i % $players + 1, $base_time + i * $span / ($players * 5), 1, 'x' || i, $base_time + i * $span / ($players * 5)
  FROM $(series $((players * 5))) AS n;
INSERT INTO events (id, player_id, name, params, created_at)
  SELECT i, i % $players + 1,
         CASE WHEN i % 50 < 20 THEN 'ads-show' WHEN i % 50 < 23 THEN 'ads-action' WHEN i % 50 = 23 THEN 'story-clear' ELSE 'charge' END,
         CASE WHEN i % 50 < 23 THEN '{"type":"slot_' || (i % 7) || '","url":"icon.html"}'
              WHEN i % 50 = 23 THEN '{"level":' || (i % 40 + 1) || ',"stage":' || (i % 16 + 1) || '}' ELSE '{}' END,
         $base_time + i * $span / $events
  FROM $(series "$events") AS n;
INSERT INTO daily_counts (day, name, slot, count)
  SELECT ($base_time + 480 * 60) / 86400 + i, 'active', '', $players / 3 FROM $(series 60) AS n;
INSERT INTO daily_counts (day, name, slot, count)
  SELECT ($base_time + 480 * 60) / 86400 + i, 'launches', '', $players FROM $(series 60) AS n;
COMMIT;
SQL
}

start_server() {  # db url
  "$bin/velmora-server" --listen 127.0.0.1:0 --db "$1" --access-log off 2> "$work/server.log" &
  server_pid=$!
  for _ in $(seq 100); do
    port=$(grep -o '"address":"127.0.0.1:[0-9]*' "$work/server.log" | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && return
    sleep 0.1
  done
  echo "velmora-server did not start"; cat "$work/server.log"; exit 1
}

sign_in() {
  local folder=$1 jar=$work/jar
  rm -f "$jar"
  local csrf
  csrf=$(curl -s -c "$jar" -b "$jar" "${folder}login" | grep -o 'name="csrf" value="[0-9a-f]*' | sed 's/.*value="//')
  curl -s -c "$jar" -b "$jar" -o /dev/null --data-urlencode "csrf=$csrf" --data-urlencode "password=$password" "${folder}login"
}

time_pages() {  # backend
  local folder="http://127.0.0.1:$port/side/velmora/admin/" from to
  sign_in "$folder"
  from=$(date -u -d "@$base_time" +%F)
  to=$(date -u +%F)
  for page in "" progress economy ads pushes config audit; do
    local times=()
    for _ in $(seq "$runs"); do
      times+=("$(curl -s -b "$work/jar" -o "$work/page.html" -w '%{time_total}' "${folder}${page}?from=$from&to=$to")")
    done
    grep -q '<table>' "$work/page.html" || { echo "page ${page:-players} has no table"; exit 1; }
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
    slowest=$(echo "$sorted" | tail -n1)
    printf '| %s | %s | %.0f ms | %.0f ms |\n' "$1" "${page:-players}" "$(echo "$median * 1000" | bc -l)" \
      "$(echo "$slowest * 1000" | bc -l)" | tee -a "$work/results.md"
  done
}

wait_rollup() {  # backend, query command
  local start=$SECONDS last=0
  while :; do
    last=$($2 "SELECT COALESCE((SELECT last_id FROM rollup_marks WHERE name = 'events'), 0)")
    [ "$last" -ge "$events" ] && break
    [ $((SECONDS - start)) -gt 900 ] && { echo "the roll-up did not finish in 15 minutes ($last of $events)"; exit 1; }
    sleep 1
  done
  echo "| $1 | roll-up of $events events | $((SECONDS - start)) s | |" | tee -a "$work/results.md"
}

echo "| backend | page | median | slowest |" | tee "$work/results.md"
echo "|---|---|---|---|" | tee -a "$work/results.md"

# SQLite
db="$work/console.db"
echo "$password" | "$bin/velmora-server" admin set-password --db "sqlite:$db" >/dev/null
t0=$SECONDS
generate sqlite | sqlite3 "$db"
echo "sqlite: $players players and $events events generated in $((SECONDS - t0)) s"
start_server "sqlite:$db"
wait_rollup sqlite "sqlite3 $db"
time_pages sqlite
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=

# PostgreSQL
"$bin/velmora_test_postgres" start "$work/pg.state" >/dev/null
pg_url=$(head -n1 "$work/pg.state")
echo "$password" | "$bin/velmora-server" admin set-password --db "$pg_url" >/dev/null
t0=$SECONDS
generate postgres | psql -q -v ON_ERROR_STOP=1 -d "$pg_url" >/dev/null
psql -q -d "$pg_url" -c "SELECT setval(pg_get_serial_sequence('events', 'id'), $events); SELECT setval(pg_get_serial_sequence('players', 'id'), $players); ANALYZE" >/dev/null
echo "postgresql: generated in $((SECONDS - t0)) s"
start_server "$pg_url"
wait_rollup postgresql "psql -qtA -d $pg_url -c"
time_pages postgresql
echo "results in $work/results.md"
