#!/usr/bin/env bash
# The load check: the test part of `make test` (the native tests, the short fuzz runs, the
# browser test, each where it has been built) five times in a row with `stress-ng --cpu N`
# keeping every core this script may use busy (N = nproc), then once on two of those cores
# without the stress. A test whose result depends on how busy the machine is fails here.
#
#   bench/load_check.sh [--runs N] [--no-build]
#
# It runs on the cores its affinity allows, so the same check can be made at a smaller scale on
# a shared machine: `taskset -c 0-3 bench/load_check.sh` loads and tests four cores only.
# Unless --no-build, it first builds what `make test` builds (with JOBS=nproc). Prints one line
# a run (cores, load, seconds, result) and keeps each run's log in build/load-check/; exits 1
# when any run failed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs=5
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: bench/load_check.sh [--runs N] [--no-build]" >&2; exit 2 ;;
  esac
done
cd "$root"
log() { echo "load-check: $*" >&2; }

"$root/scripts/install-deps" stress-ng >&2
cores="$(nproc)"
# The first two cores this script may use, for the two-core run.
two="$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')"
out="$root/build/load-check"
mkdir -p "$out"

if [ "$build" = 1 ]; then
  log "building as make test does (JOBS=$cores)"
  make asan fuzz-build JOBS="$cores" >"$out/build.log" 2>&1 || { log "build failed (see $out/build.log)"; exit 1; }
  if ls "${XDG_CACHE_HOME:-$HOME/.cache}"/kellaby/web-deps/*/lib >/dev/null 2>&1; then
    make web JOBS="$cores" >>"$out/build.log" 2>&1 || { log "make web failed (see $out/build.log)"; exit 1; }
  fi
fi

# The test part of `make test`, with `jobs` parallel tests; output to the log. Run through
# `bash -c` (so taskset can pin it), hence declared here and called from there.
# shellcheck disable=SC2317
# Every part runs even after one failed, so a run shows each part's result; it fails when any did.
test_part() {
  local jobs="$1" failed=0
  (cd build/asan && ctest --output-on-failure -j "$jobs" --timeout 300) || failed=1
  ./fuzz/run.sh short || { echo "load-check: the short fuzz runs failed"; failed=1; }
  if [ -f build/web/index.html ]; then
    node --experimental-websocket tests/web/browser_test.mjs build/web build/web-test ||
      { echo "load-check: the browser test failed"; failed=1; }
  else
    echo "load-check: no browser build (make web); the browser test is left out"
  fi
  return "$failed"
}

failed=0
# One run: label, the command prefix (taskset) and the stress beside it (or none).
one_run() {
  local label="$1" jobs="$2" stress="$3" prefix="$4"
  local logfile="$out/$label.log" stress_pid="" start end result
  if [ "$stress" -gt 0 ]; then
    $prefix stress-ng --cpu "$stress" --timeout 3h --quiet &
    stress_pid=$!
    # stress-ng lowers its own priority (nice 10), which leaves the tests most of each core; put
    # its workers back at the tests' priority so they really share the cores (needs root, or
    # the right to renice; otherwise the run says so).
    sleep 1
    local workers
    workers="$(pgrep -P "$stress_pid" | tr '\n' ' ')"
    # shellcheck disable=SC2086
    if ! renice -n "$(nice)" -p "$stress_pid" $workers >/dev/null 2>&1; then
      log "cannot renice stress-ng; its workers run at nice 10 beside the tests"
    fi
  fi
  start=$(date +%s)
  if $prefix bash -c "$(declare -f test_part); test_part $jobs" >"$logfile" 2>&1; then
    result=passed
  else
    result=FAILED
    failed=1
  fi
  end=$(date +%s)
  if [ -n "$stress_pid" ]; then kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true; fi
  local tests fuzz browser
  tests="$(grep -E 'tests passed|tests failed' "$logfile" | tail -1 || true)"
  fuzz="$(grep -c '^fuzz .*, ok$' "$logfile" || true) fuzzers ok"
  browser="$(grep -E 'browser checks passed' "$logfile" | tail -1 | sed 's/;.*//' || true)"
  echo "$label: $result in $((end - start)) s on $jobs core(s), stress-ng --cpu $stress," \
       "load $(cut -d' ' -f1-3 /proc/loadavg); $tests; $fuzz; ${browser:-no browser test}"
  [ "$result" = passed ] || grep -A30 -E 'The following tests FAILED|^fuzz .*FAILED$|^FAIL ' \
    "$logfile" | sed 's/^/    /' || true
}

for i in $(seq 1 "$runs"); do
  one_run "loaded-$i" "$cores" "$cores" ""
done
one_run "two-cores" 2 0 "taskset -c $two"
exit "$failed"
