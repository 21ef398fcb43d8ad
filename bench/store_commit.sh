#!/usr/bin/env bash
# The player store's commit with synchronous=FULL and NORMAL, idle and beside a disk load
# (`stress-ng --hdd 2` pinned to other cores than the bench), on the file system of the
# documents directory.
#   bench/store_commit.sh [build-dir]        (BENCH_CPU=2 LOAD_CPUS=13,14 COMMITS=200 ROUNDS=5)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
"$top/bench/install-deps"
cmake --build "$build" --target kellaby_store_bench >/dev/null
bench=$build/kellaby_store_bench
dir=$(mktemp -d "${XDG_DATA_HOME:-$HOME/.local/share}/kellaby-store-bench.XXXXXX")
trap 'kill "${load:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
cpu=${BENCH_CPU:-2}
loadcpus=${LOAD_CPUS:-13,14}
run() { taskset -c "$cpu" "$bench" "$dir/db" "${COMMITS:-200}" "${ROUNDS:-5}"; }
echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "idle disk:"
run
mkdir -p "$dir/load"
(cd "$dir/load" && exec taskset -c "$loadcpus" stress-ng --hdd 2 --timeout 300s --quiet) &
load=$!
sleep 3
echo "beside stress-ng --hdd 2 on cores $loadcpus (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
run
