#!/usr/bin/env bash
# Builds the multipart parser's fuzz target with clang (libFuzzer + AddressSanitizer) and runs it for
# a bounded time from a small seed corpus of bodies laid out as the game sends them.
# usage: run_fuzz.sh SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
src=$1 work=$2 seconds=$3
command -v clang++ >/dev/null || { echo "run_fuzz: clang++ is missing (scripts/setup.sh installs clang)" >&2; exit 1; }
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I "$src" \
  "$src/server/http/multipart.cpp" "$src/tests/server/fuzz/multipart_fuzz.cpp" -o "$work/multipart_fuzz"
B=MPFD-0123456789abcdef
printf 'multipart/form-data; boundary=%s\n\r\n\r\n--%s\r\nContent-Disposition: form-data; name="app_ver"\r\n\r\n1\r\n--%s\r\nContent-Disposition: form-data; name="platform"\r\n\r\nAndroid\r\n--%s--\r\n' \
  "$B" "$B" "$B" "$B" > "$work/corpus/two_fields"
printf 'multipart/form-data; boundary=%s\n\r\n\r\n\r\n--%s--\r\n' "$B" "$B" > "$work/corpus/empty"
printf 'multipart/form-data; boundary="q b"\n--q b\r\ncontent-disposition: form-data; name=x; filename="f"\r\nContent-Type: text/plain\r\n\r\na\r\nb\r\n--q b--' \
  > "$work/corpus/quoted"
cd "$work"
./multipart_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus 2>&1 | tail -n 15
