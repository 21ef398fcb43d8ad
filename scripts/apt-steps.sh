# shellcheck shell=bash
# Sourced by scripts/install-deps and scripts/build-web-deps: apt steps that wait their turn
# when another apt or dpkg run (an unattended upgrade, a second clone's make) holds the locks,
# and try a failed download once more. Needs `log` (a line on standard error) and `SUDO`.

# How long to wait for another run's lock, in seconds (APT_LOCK_WAIT overrides it).
apt_lock_wait="${APT_LOCK_WAIT:-600}"

# apt-get update fails at once on a held /var/lib/apt/lists/lock (DPkg::Lock::Timeout does not
# cover it), and apt's lock is an fcntl lock that flock(1) cannot see, so retry while the
# failure is that lock; any other failure (a mirror that did not answer) is tried once more.
apt_update() {
  local waited=0 tries=0 out
  while true; do
    if out="$($SUDO apt-get update -qq 2>&1)"; then
      [ -z "$out" ] || echo "$out" >&2
      return 0
    fi
    if grep -q 'Could not get lock\|Unable to lock' <<<"$out"; then
      if [ "$waited" -ge "$apt_lock_wait" ]; then
        echo "$out" >&2
        log "gave up after ${waited} s waiting for /var/lib/apt/lists/lock"
        return 1
      fi
      [ "$waited" -gt 0 ] ||
        log "waiting (up to ${apt_lock_wait} s) for another apt run to let go of /var/lib/apt/lists/lock"
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    echo "$out" >&2
    tries=$((tries + 1))
    [ "$tries" -lt 2 ] || return 1
    log "apt-get update failed; trying once more in 10 s"
    sleep 10
  done
}

# apt-get install waits for the dpkg locks itself when told to; a failed download is tried once
# more after fresh package lists.
apt_install() {
  local options=(-y -qq --no-install-recommends -o "DPkg::Lock::Timeout=$apt_lock_wait")
  log "installing $* (waiting up to ${apt_lock_wait} s for the dpkg lock if another apt run holds it)"
  if $SUDO apt-get install "${options[@]}" "$@"; then return 0; fi
  log "apt-get install failed; refreshing the package lists and trying once more"
  apt_update
  $SUDO apt-get install "${options[@]}" "$@"
}
