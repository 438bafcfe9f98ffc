#!/usr/bin/env bash
# Three velmora-server instances behind real nginx (deploy/nginx/velmora-proxy.conf) on one durable
# PostgreSQL, under the game's mixed load (bench/server/mixed_load.py: registers, inits, item uses,
# share claims): one instance is killed with SIGKILL, started again, and then every instance is
# restarted in turn with SIGTERM. Afterwards the database is checked against what the clients were
# told: every acknowledged player, use and grant is there, and for every player items + uses equal
# what was granted. Prints a table (also in build/bench-failover/results.md); exits 1 when a check
# fails. Loopback only; bounded: the load runs LOAD_SECONDS (30), every wait has its limit.
# usage: bench/server/failover.sh        (CLIENTS=32 LOAD_SECONDS=30; needs nginx and PostgreSQL 15:
#                                          scripts/setup.sh bench/server/packages.txt installs them)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
clients=${CLIENTS:-32}
load_seconds=${LOAD_SECONDS:-30}
"$root/scripts/setup.sh" "$root/bench/server/packages.txt" >/dev/null
bin=$root/build/bin
[ -x "$bin/velmora-server" ] || { echo "failover: build first (cmake --build --preset ci)" >&2; exit 1; }

work=$root/build/bench-failover
rm -rf "$work"
mkdir -p "$work"
declare -A pid port
cleanup() {
  for i in 1 2 3; do [ -n "${pid[$i]:-}" ] && kill -9 "${pid[$i]}" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  [ -f "$work/pg.state" ] && "$bin/velmora_test_postgres" stop "$work/pg.state" >/dev/null || true
}
trap cleanup EXIT
now() { date +%s.%N | cut -c1-14; }
log() { echo "$(now) $*" >> "$work/events.txt"; echo "failover: $*" >&2; }

echo '{"rules":{"start_item":1000}}' > "$work/config.json"
"$bin/velmora_test_postgres" start "$work/pg.state" durable >/dev/null
pg_url=$(head -n1 "$work/pg.state")

start_instance() {  # number [port]: starts instance N (on its old port when given) and waits until ready
  local n=$1 listen="127.0.0.1:${2:-0}"
  "$bin/velmora-server" --listen "$listen" --db "$pg_url" --config "$work/config.json" --workers 32 --db-pool 16 \
    --drain-idle-ms 2000 --access-log off 2>>"$work/instance$n.err" &
  pid[$n]=$!
  for _ in $(seq 1 200); do
    p=$(grep -o '"address":"127.0.0.1:[0-9]*' "$work/instance$n.err" 2>/dev/null | tail -n1 | grep -o '[0-9]*$' || true)
    if [ -n "$p" ] && curl -sf "http://127.0.0.1:$p/healthz/ready" >/dev/null 2>&1; then port[$n]=$p; return; fi
    sleep 0.05
  done
  echo "failover: instance $n did not become ready: $(tail -n3 "$work/instance$n.err")" >&2
  exit 1
}
for i in 1 2 3; do start_instance "$i"; done

nginx_port=$((20000 + RANDOM % 20000))
cat > "$work/nginx.conf" <<CONF
worker_processes 4;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  upstream velmora {
    server 127.0.0.1:${port[1]} max_fails=1 fail_timeout=2s;
    server 127.0.0.1:${port[2]} max_fails=1 fail_timeout=2s;
    server 127.0.0.1:${port[3]} max_fails=1 fail_timeout=2s;
    keepalive 64;
    keepalive_timeout 1s;
    keepalive_requests 100000;
  }
  server {
    listen 127.0.0.1:$nginx_port;
    include $root/deploy/nginx/velmora-proxy.conf;
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
log "nginx on $nginx_port before instances ${port[1]} ${port[2]} ${port[3]}"

/usr/bin/python3 "$root/bench/server/mixed_load.py" "$nginx_port" "$clients" "$load_seconds" "$work/load.txt" &
load_pid=$!
sleep 4
kill_at=$(now)
kill -9 "${pid[1]}"
wait "${pid[1]}" 2>/dev/null || true
log "killed instance 1 (SIGKILL)"
sleep 4
start_instance 1 "${port[1]}"
restarted_at=$(now)
log "instance 1 started again"
sleep 4

rolling_from=$(now)
exits=()
for i in 1 2 3; do
  t0=$(date +%s%N)
  kill -TERM "${pid[$i]}"
  code=0
  wait "${pid[$i]}" || code=$?
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  exits+=("instance $i: exit $code after $ms ms")
  log "instance $i stopped by SIGTERM: exit $code after $ms ms"
  start_instance "$i" "${port[$i]}"
  log "instance $i ready again"
  sleep 3  # past nginx's fail_timeout (2 s), so that no two instances are out at once
done
rolling_to=$(now)
wait "$load_pid"

# What the clients were told, against the database.
grep '^player ' "$work/load.txt" | awk '{print $2}' > "$work/players.csv"
grep '^use ' "$work/load.txt" | awk '{print $2","$3}' > "$work/uses.csv"
grep '^share ' "$work/load.txt" | awk '{print $2",share:"$3}' > "$work/shares.csv"
read -r _ requests failed < <(grep '^total ' "$work/load.txt")
check() {
  psql -qtA -d "$pg_url" <<SQL
CREATE TEMP TABLE acked_players (id BIGINT);
CREATE TEMP TABLE acked_uses (player_id BIGINT, transaction_id TEXT);
CREATE TEMP TABLE acked_shares (player_id BIGINT, grant_key TEXT);
\copy acked_players FROM '$work/players.csv' CSV
\copy acked_uses FROM '$work/uses.csv' CSV
\copy acked_shares FROM '$work/shares.csv' CSV
SELECT 'players acknowledged', COUNT(*), COUNT(*) FILTER (WHERE p.id IS NULL) FROM acked_players a LEFT JOIN players p ON p.id = a.id;
SELECT 'uses acknowledged', COUNT(*), COUNT(*) FILTER (WHERE t.token IS NULL) FROM acked_uses a
  LEFT JOIN deal_tokens t ON t.player_id = a.player_id AND t.transaction_id = a.transaction_id AND t.used = 1 AND t.refunded = 0;
SELECT 'shares acknowledged', COUNT(*), COUNT(*) FILTER (WHERE g.player_id IS NULL) FROM acked_shares a
  LEFT JOIN grants g ON g.player_id = a.player_id AND g.grant_key = a.grant_key;
SELECT 'players: items + uses against their grants', COUNT(*), COUNT(*) FILTER (WHERE p.item + p.consume_count <> g.total)
  FROM players p JOIN (SELECT player_id, SUM(amount) AS total FROM grants GROUP BY player_id) g ON g.player_id = p.id;
SELECT 'uses in the database, acknowledged', (SELECT SUM(consume_count) FROM players), (SELECT COUNT(*) FROM acked_uses);
SQL
}
check > "$work/check.txt"
in_window() {  # from to: failed requests between the two times
  awk -v a="$1" -v b="$2" '$1 == "fail" && $2 >= a && $2 <= b' "$work/load.txt" | wc -l
}
failed_kill=$(in_window "$kill_at" "$restarted_at")
failed_rolling=$(in_window "$rolling_from" "$rolling_to")
{
  echo "| what | figure |"
  echo "|---|---|"
  echo "| requests through nginx ($clients clients, $load_seconds s) | $requests ($((requests / load_seconds))/s), failed: $failed |"
  echo "| failed while instance 1 was killed (SIGKILL) until it was back | $failed_kill ($(awk -v a="$kill_at" -v b="$restarted_at" '$1 == "fail" && $2 >= a && $2 <= b {print $3}' "$work/load.txt" | sort | uniq -c | xargs)) |"
  echo "| failed during the rolling restart (SIGTERM, one instance at a time) | $failed_rolling |"
  for e in "${exits[@]}"; do echo "| $e | - |"; done
  while IFS='|' read -r what total bad; do echo "| $what | $total (missing or wrong: $bad) |"; done < <(head -n4 "$work/check.txt")
  IFS='|' read -r what total acked < <(tail -n1 "$work/check.txt")
  echo "| $what | $total / $acked |"
} | tee "$work/results.md"

bad=$(head -n4 "$work/check.txt" | awk -F'|' '{s += $3} END {print s + 0}')
slow=$(printf '%s\n' "${exits[@]}" | awk '{gsub("ms","",$6); if ($6 > 5000 || $4 != "0") n++} END {print n + 0}')
if [ "$bad" -ne 0 ] || [ "$failed_rolling" -ne 0 ] || [ "$slow" -ne 0 ]; then
  echo "failover: FAILED (lost or wrong: $bad, failed in the rolling restart: $failed_rolling, slow or bad exits: $slow)" >&2
  exit 1
fi
echo "failover: every acknowledged write is in the database, the books balance, the rolling restart failed nothing"
