#!/usr/bin/env bash
# Installs whichever of the given Debian packages are missing, saying
# which first. A package named NAME:ARCH (wine32:i386, libc6:arm64) adds
# Debian's architecture ARCH when it is not there yet. Needs root only when something is missing.
#   scripts/need-packages.sh PACKAGE...
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing from Debian's packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: install them (apt-get install ${missing[*]}) and run again" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
for p in "${missing[@]}"; do
  case $p in
    *:*) arch=${p#*:}
         dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch" ;;
  esac
done
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
