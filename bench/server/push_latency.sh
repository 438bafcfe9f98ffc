#!/usr/bin/env bash
# How long a push takes to reach a poll held on another instance, on one PostgreSQL database: two
# velmora-server instances; a device registered through A holds `push/poll` on B while
# `velmora-server push` (a process of its own, writing into the database) sends to it. Prints the
# time from the start of the command to the poll's answer, and the command's own time, for each of
# SENDS sends, and their medians. Loopback only; every poll is bounded (10 s).
# usage: bench/server/push_latency.sh     (SENDS=10; DB=sqlite:FILE measures the SQLite watcher instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
sends=${SENDS:-10}
bin=$root/build/bin
work=$root/build/bench-push
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$work/pg.state" ] && "$bin/velmora_test_postgres" stop "$work/pg.state" >/dev/null || true
}
trap cleanup EXIT
if [ -n "${DB:-}" ]; then
  db=$DB
else
  "$bin/velmora_test_postgres" start "$work/pg.state" durable >/dev/null
  db=$(head -n1 "$work/pg.state")
fi
key=5eb5a37e-b458-11e3-ac11-000c2940e62c
echo "{\"push\":{\"app_key\":\"$key\"}}" > "$work/config.json"
start() {  # name -> port in $port
  "$bin/velmora-server" --listen 127.0.0.1:0 --db "$db" --config "$work/config.json" --access-log off 2>"$work/$1.err" &
  pids+=($!)
  for _ in $(seq 1 200); do
    port=$(grep -o '"address":"127.0.0.1:[0-9]*' "$work/$1.err" 2>/dev/null | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && return
    sleep 0.05
  done
  echo "push_latency: $1 did not start" >&2
  exit 1
}
start a; a=$port
if [ -n "${DB:-}" ]; then b=$a; else start b; b=$port; fi
device=$(curl -s -F app_key=$key -F platform=Android "http://127.0.0.1:$a/side/velmora/push/register")
id=$(echo "$device" | grep -o '"push_id":"[0-9a-f]*"' | cut -d'"' -f4)
token=$(echo "$device" | grep -o '"push_token":"[0-9a-f]*"' | cut -d'"' -f4)
ms() { echo $(( $(date +%s%N) / 1000000 )); }
ack=0
: > "$work/times.txt"
for i in $(seq 1 "$sends"); do
  curl -s -F push_id="$id" -F push_token="$token" -F ack=$ack -F wait_ms=10000 \
    "http://127.0.0.1:$b/side/velmora/push/poll" > "$work/poll.json" &
  poll=$!
  sleep 0.3  # the poll is held by now
  t0=$(ms)
  "$bin/velmora-server" push --db "$db" --config "$work/config.json" --message "第$i条" --device "$id" >/dev/null
  t1=$(ms)
  wait "$poll"
  t2=$(ms)
  grep -q "第$i条" "$work/poll.json" || { echo "push_latency: poll $i got $(cat "$work/poll.json")" >&2; exit 1; }
  ack=$(grep -o '"id":[0-9]*' "$work/poll.json" | tail -n1 | cut -d: -f2)
  echo "$((t2 - t0)) $((t1 - t0))" >> "$work/times.txt"
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
echo "send to answer (ms): $(awk '{print $1}' "$work/times.txt" | sort -n | xargs); median $(awk '{print $1}' "$work/times.txt" | median)"
echo "the push command alone (ms): $(awk '{print $2}' "$work/times.txt" | sort -n | xargs); median $(awk '{print $2}' "$work/times.txt" | median)"
