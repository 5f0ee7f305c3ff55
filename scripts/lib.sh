# SPDX-License-Identifier: BSD-2-Clause
# Shared by the project's scripts: package installation on Debian 12.

# ensure_packages PKG...: installs those not yet installed (as root, or
# through sudo), running apt-get update once per process.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ -z "${RO3DIZOREV_APT_UPDATED:-}" ]; then
    $sudo apt-get update -qq
    export RO3DIZOREV_APT_UPDATED=1
  fi
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# add_i386_architecture: lets apt install the 32-bit Wine (wine32:i386).
add_i386_architecture() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture i386
  unset RO3DIZOREV_APT_UPDATED  # the i386 package lists are still to be fetched
}

# keep_wineserver: starts a wineserver for $WINEPREFIX that stays until
# `wineserver -k`. Without one, each Wine run starts a server that quits a
# few seconds after its last client, and a run that connects while it quits
# fails with "wine client error:0: recvmsg: Connection reset by peer". A
# server already running (from the run that made the prefix) is not made
# persistent by `wineserver -p`, so it is waited for first.
keep_wineserver() {
  wineserver -w || true
  wineserver -p
}

# For test stages: fail MESSAGE reports a failure and lets the stage go on
# (it ends with `failed` set); lap sets `took` to the seconds since the last
# lap, or since lib.sh was read, for the end of a progress line.
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
lap_start=${EPOCHREALTIME/,/.}
lap() {
  local now=${EPOCHREALTIME/,/.}
  took=$(LC_ALL=C awk -v a="$lap_start" -v b="$now" 'BEGIN { printf "%.1f s", b - a }')
  lap_start=$now
}

jobs() {
  nproc 2>/dev/null || echo 2
}
