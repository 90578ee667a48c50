#!/usr/bin/env bash
# make deb: builds orvane_<version>_<arch>.deb from a copy of the working tree
# in OUT/ (debian/ taken from packaging/debian), with dpkg-buildpackage, then
# checks the package with lintian, which must show no error.
#   packaging/make-deb.sh OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: $0 OUT}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# One version: the header's, which the changelog must carry on top.
version=$(sed -n 's/^#define ORVANE_VERSION_STRING "\(.*\)"$/\1/p' "$root/include/orvane/Orvane_lib.h")
changelog_version=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
  echo "make deb: packaging/debian/changelog is at $changelog_version, the header at $version:" >&2
  echo "  add a changelog entry for $version (dch -v $version)" >&2
  exit 1
fi

source=$out/orvane-$version
rm -rf "$source" "$out"/orvane_* "$out"/orvane-dbgsym_*
mkdir -p "$source"
# The working tree as it is (tracked and new files, not the ignored build
# folders); a tree without git is copied whole but for build*/.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z -c -o --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
  done | tar --null -T - -cf -) | tar -C "$source" -xf -
else
  (cd "$root" && tar --exclude='./build*' -cf - .) | tar -C "$source" -xf -
fi
rm -rf "$source/debian"
cp -r "$root/packaging/debian" "$source/debian"

(cd "$source" && ORVANE_DEB_DIR="$out" DEB_BUILD_OPTIONS="parallel=${JOBS:-8} ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || {
  tail -n 60 "$out/build.log" >&2
  echo "make deb: dpkg-buildpackage failed, see $out/build.log" >&2
  exit 1
}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/orvane_${version}_$arch.deb
[ -f "$deb" ] || { echo "make deb: no $deb" >&2; exit 1; }

echo "== lintian"
lintian --fail-on error --info "$out/orvane_${version}_$arch.changes" | tee "$out/lintian.txt" || {
  echo "make deb: lintian found errors (above)" >&2
  exit 1
}
echo "Built $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
