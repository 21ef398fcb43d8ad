#!/usr/bin/env bash
# Proves again that the suite catches each change kept in tests/mutations/*.patch (a fault
# once let through): copies the checkout (with its uncommitted changes) to a scratch folder,
# builds it once, then for each patch applies it, rebuilds, runs the tests its "Caught by:" line
# names (and with --full the whole suite), names every test that failed, and takes the patch
# back. Exit status 0 when every patch made at least one test fail, 1 when one slipped through,
# 2 when the scratch copy cannot be built or a patch no longer applies.
#
#   tests/mutations/run.sh [--full] [PATCH…]     (default: every patch)
#
# Environment: MUTATION_DIR (the scratch folder, default ${TMPDIR:-/tmp}/kellaby-mutations,
# reused by later runs), JOBS (build and test jobs, default nproc), MUTATION_SANITIZE (ON builds
# with the sanitizers as `make asan` does; default OFF, which builds and runs faster).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
scratch="${MUTATION_DIR:-${TMPDIR:-/tmp}/kellaby-mutations}"
jobs="${JOBS:-$(nproc)}"
full=0
patches=()
for arg in "$@"; do
  case "$arg" in
    --full) full=1 ;;
    *) patches+=("$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")") ;;
  esac
done
[ ${#patches[@]} -gt 0 ] || patches=("$here"/*.patch)
log() { echo "mutations: $*" >&2; }

# The copy: every file git tracks or would track, as it is in the checkout now.
log "copying $repo to $scratch/src"
mkdir -p "$scratch"
rm -rf "$scratch/src"
mkdir -p "$scratch/src"
# Tar keeps the times, so a later run rebuilds only what changed since.
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$scratch/src"

build="$scratch/build"
log "building the copy in $build"
cmake -S "$scratch/src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELLABY_SANITIZE="${MUTATION_SANITIZE:-OFF}" >"$scratch/configure.log" 2>&1 ||
  { log "cannot configure (see $scratch/configure.log)"; exit 2; }
cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1 ||
  { log "the unchanged copy does not build (see $scratch/build.log)"; exit 2; }

# Runs ctest in the build; prints the names of the tests that failed, one a line.
failed_tests() {
  (cd "$build" && ctest -j "$jobs" --timeout 300 "$@" >"$scratch/ctest.log" 2>&1) || true
  sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$scratch/ctest.log"
}

missed=0
for patch in "${patches[@]}"; do
  name="$(basename "$patch" .patch)"
  what="$(head -1 "$patch")"
  caught_by="$(sed -n 's/^Caught by: //p' "$patch" | head -1)"
  if ! patch -p1 -s -d "$scratch/src" <"$patch"; then
    log "$name: the patch no longer applies; bring it up to date"
    exit 2
  fi
  if ! cmake --build "$build" -j "$jobs" >"$scratch/build-$name.log" 2>&1; then
    log "$name: the changed copy does not build (see $scratch/build-$name.log)"
    patch -p1 -R -s -d "$scratch/src" <"$patch"
    exit 2
  fi
  failures=""
  if [ -n "$caught_by" ]; then failures="$(failed_tests -R "$caught_by")"; fi
  if [ "$full" = 1 ]; then failures="$(printf '%s\n%s\n' "$failures" "$(failed_tests)" | sort -u)"; fi
  failures="$(echo "$failures" | sed '/^$/d' | sort -u)"
  if [ -n "$failures" ]; then
    echo "caught  $name ($what)"
    while IFS= read -r t; do echo "          fails: $t"; done <<<"$failures"
  else
    echo "MISSED  $name ($what): every test passed"
    missed=1
  fi
  patch -p1 -R -s -d "$scratch/src" <"$patch"
done
# The copy is left unchanged, so the next run rebuilds only what a patch touched.
cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1 || true
exit "$missed"
