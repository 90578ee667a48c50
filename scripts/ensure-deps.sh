#!/usr/bin/env bash
# Makes sure the Debian packages the build needs are installed: installs them
# when run as root, otherwise prints the apt-get line and fails.
# usage: scripts/ensure-deps.sh [extra package...]
set -euo pipefail
# xmlsec1: the tests read what orvane encrypt writes with xmlsec's own command,
# and make with it the files whose key is wrapped with the host's key.
# nlohmann-json3-dev (headers only): the command reads batch summaries with it.
packages=(g++ make cmake pkg-config libxml2-dev libxslt1-dev libxmlsec1-dev libssl-dev nlohmann-json3-dev
          googletest libgtest-dev libgmock-dev xmlsec1 "$@")
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
