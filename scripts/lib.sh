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

jobs() {
  nproc 2>/dev/null || echo 2
}
