#!/usr/bin/env bash
# The Debian package on this machine, as an integrator and a user meet it:
# apt-get installs ./orvane_<version>_<arch>.deb with its dependencies; an
# unprivileged user runs `orvane formats` and `orvane project` on the example
# project (with a work folder of their own), builds a C host with pkg-config
# and with find_package, and imports the Python package; apt-get remove then
# leaves nothing of the package behind. Root only: skipped otherwise.
#   deb_package_test.sh DEB_FOLDER
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the package test needs root (apt-get install, useradd); run it as root or in CI"
  exit 0
fi
source=$(cd "$(dirname "$0")/../.." && pwd)
debs=$(cd "${1:?usage: $0 DEB_FOLDER}" && pwd)
version=$(sed -n 's/^#define ORVANE_VERSION_STRING "\(.*\)"$/\1/p' "$source/include/orvane/Orvane_lib.h")
deb=orvane_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
[ -f "$debs/$deb" ] || { echo "FAILED: no $debs/$deb (make deb)"; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
folder=/usr/lib/$multiarch/orvane
user=orvane-deb-test
work=$(mktemp -d)
chmod 755 "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
installed() { dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q 'install ok installed'; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" >>"$work/apt.log" 2>&1; }

cleanup() {
  rm -f "$folder"/Modeles/*.xsl "$folder"/Modeles/*.png 2>/dev/null || true
  installed && apt remove orvane
  id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if installed; then
  echo "note: removing the orvane package installed before this test"
  apt remove orvane
fi
# What exists before, so that "nothing left behind" can be told apart from
# the folders other packages own.
existing() {
  local path
  while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
  done
}
dpkg-deb -c "$debs/$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||; /^$/d' | sort >"$work/paths"
existing <"$work/paths" >"$work/before"

# ---- install with apt-get, dependencies resolved from the package's own list
cp "$debs/$deb" "$work/"
if (cd "$work" && apt install "./$deb") && installed; then
  ok "apt-get install ./$deb"
else
  tail -n 30 "$work/apt.log"
  fail "apt-get install ./$deb"
  exit 1
fi
[ "$(readlink -f /usr/bin/orvane)" = "$folder/orvane" ] || fail "/usr/bin/orvane does not lead to $folder/orvane"

# An integrator adds the templates of the catalogue; the user brings the project.
cp "$source"/examples/Modeles/* "$folder/Modeles/"
useradd --create-home --shell /bin/sh "$user"
home=$(getent passwd "$user" | cut -d: -f6)
cp -r "$source/examples" "$source/tests/install/host" "$home/"
chown -R "$user:" "$home/examples" "$home/host"
as_user() { runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 sh -c "cd && $1"; }

orvane="orvane --lang fr --dict examples/dictionaries/demo.fr.xlf"
if as_user "$orvane formats examples/project/survey.xml" >"$work/formats.txt" 2>&1 &&
  grep -q 'survey-summary.xsl' "$work/formats.txt"; then
  ok "orvane formats as $user"
else
  fail "orvane formats as $user: $(cat "$work/formats.txt")"
fi
if as_user "mkdir -p out && $orvane project examples/project/survey.xml --format 1 -o out/survey.html" \
  >"$work/project.txt" 2>&1 && [ -s "$home/out/survey.html" ] && [ -f "$home/out/logo.png" ]; then
  ok "orvane project as $user"
else
  fail "orvane project as $user: $(cat "$work/project.txt")"
fi
if [ "$(stat -c '%U %a' "$home/.cache/orvane/work" 2>/dev/null)" = "$user 700" ]; then
  ok "the work folder is ~/.cache/orvane/work, the user's own, mode 0700"
else
  fail "no private work folder: $(ls -la "$home/.cache/orvane" 2>&1)"
fi

expected="Orvane_lib $version: 14 elements, 2 formats"
if as_user 'gcc -std=c99 -Wall -Wextra -Werror host/host.c $(pkg-config --cflags --libs Orvane_lib) -o host-pc &&
  ./host-pc examples/project/survey.xml' >"$work/host.txt" 2>&1 && [ "$(cat "$work/host.txt")" = "$expected" ]; then
  ok "a C host built with pkg-config as $user"
else
  fail "the pkg-config host: $(cat "$work/host.txt")"
fi
if as_user 'cmake -S host -B host-build >/dev/null && cmake --build host-build >/dev/null &&
  host-build/host examples/project/survey.xml' >"$work/cmake.txt" 2>&1 &&
  [ "$(tail -n 1 "$work/cmake.txt")" = "$expected" ]; then
  ok "a C host built with find_package(Orvane_lib) as $user"
else
  fail "the find_package host: $(cat "$work/cmake.txt")"
fi
if as_user "python3 -c \"
import orvane
assert orvane.__version__ == '$version'
lib = orvane.Library()
lib.set_language('fr')
lib.add_dictionary('examples/dictionaries/demo.fr.xlf')
assert lib.formats('examples/project/survey.xml') == [1, 2]
assert b'Projet' in lib.translate_buffer(b'<a>@P101</a>')
\"" >"$work/python.txt" 2>&1; then
  ok "import orvane as $user"
else
  fail "the Python package: $(cat "$work/python.txt")"
fi
# As root too, which may write byte code beside the modules: remove must
# take it away.
/usr/bin/python3 -c 'import orvane' || fail "import orvane as root"

# ---- remove: nothing of the package stays -----------------------------------------
rm -f "$folder"/Modeles/*
if apt remove orvane && ! installed; then ok "apt-get remove orvane"; else fail "apt-get remove orvane"; fi
status=$(dpkg-query -W -f='${db:Status-Abbrev}' orvane 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "un " ] || fail "dpkg still knows the package: '$status'"
existing <"$work/paths" >"$work/after"
if diff "$work/before" "$work/after" >"$work/left.txt"; then
  ok "apt-get remove left nothing behind"
else
  fail "left behind: $(cat "$work/left.txt")"
fi
[ ! -e "$folder" ] && [ ! -e /usr/lib/python3/dist-packages/orvane ] || fail "a folder of the package is still there"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "the package test passed"
