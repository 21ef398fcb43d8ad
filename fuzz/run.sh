#!/usr/bin/env bash
# Runs the libFuzzer targets built in build/fuzz (make fuzz-build), all at once, one core each.
#
#   fuzz/run.sh short          a fixed number of inputs each (make test): a few seconds in all
#   fuzz/run.sh long [SECONDS] each for SECONDS (default 600; make fuzz)
#
# Every fuzzer starts from its seeds in fuzz/corpus/<name> and keeps what it finds in
# build/fuzz/corpus/<name>; an input that breaks one is saved as build/fuzz/artifacts/<name>-*.
# Prints one line per fuzzer with its executions; exits 1 when any fuzzer failed.
set -euo pipefail

mode=${1:-short}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz
names=(build_settings scrambled_number utf8_text content property_bag script_runner remote_document
       social_answer picture_check)

# Inputs per fuzzer in a short run; the script runner drives a whole game per input.
declare -A short_runs=(
  [build_settings]=20000 [scrambled_number]=50000 [utf8_text]=20000 [content]=20000
  [property_bag]=10000 [script_runner]=300 [remote_document]=20000 [social_answer]=800
  [picture_check]=20000
)
# Inputs are cut to 4096 bytes, except where the seeds are the deep answers that once crashed
# the game (0.4 to 0.6 MB) and must reach the target whole.
declare -A max_lens=([social_answer]=1100000)

case "$mode" in
  short) seconds=60 ;;  # a bound only: a short run stops at its count long before
  long) seconds=${2:-600} ;;
  *) echo "usage: fuzz/run.sh short | long [SECONDS]" >&2; exit 2 ;;
esac

if [ ! -x "$bin/fuzz_${names[0]}" ]; then
  echo "fuzz: no fuzzers in build/fuzz (they need clang); skipped"
  exit 0
fi

logs=$bin/logs
[ "$mode" = short ] && logs=$bin/logs-short
mkdir -p "$bin/artifacts" "$logs"
pids=()
for name in "${names[@]}"; do
  corpus=$bin/corpus/$name
  # A short run starts from the seeds alone, so make test runs the same inputs every time.
  if [ "$mode" = short ]; then corpus=$bin/corpus-short/$name; rm -rf "$corpus"; fi
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -print_final_stats=1 -max_len="${max_lens[$name]:-4096}"
        -artifact_prefix="$bin/artifacts/$name-" -timeout=120 -rss_limit_mb=4096)
  if [ "$mode" = short ]; then
    args+=(-runs="${short_runs[$name]}" -seed=1)
  fi
  "$bin/fuzz_$name" "${args[@]}" "$corpus" "$root/fuzz/corpus/$name" \
    > "$logs/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  log=$logs/$name.log
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  # A fuzzer that broke before its first report has no coverage line: under pipefail the grep
  # would end this script before it names the failure.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  kept=$bin/corpus/$name
  [ "$mode" = short ] && kept=$bin/corpus-short/$name
  files=$(find "$kept" -type f | wc -l)
  echo "fuzz $name: ${runs:-?} executions in ${secs:-?} s, coverage ${cov:-?}," \
       "$files new inputs kept, $status"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written' "$log" | head -20 || true
  fi
done
exit $failed
