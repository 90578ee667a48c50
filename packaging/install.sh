#!/usr/bin/env bash
# make install and make uninstall of the standard layout.
#   packaging/install.sh install BUILD PREFIX [DESTDIR]
#   packaging/install.sh uninstall PREFIX [DESTDIR]
# install lays the build out under DESTDIR+PREFIX (cmake --install) and keeps,
# in the installation folder, a manifest of every file and link it put there
# and every folder it had to create; uninstall removes exactly those, so that
# the prefix is left as it was. Installing over an earlier `make install`
# removes that one first, as a package upgrade would.
set -euo pipefail

usage() {
  echo "usage: $0 install BUILD PREFIX [DESTDIR] | uninstall PREFIX [DESTDIR]" >&2
  exit 2
}

manifest_name=install_manifest.txt

# The manifest of an installation under root, if there is one.
find_manifest() {
  local root=$1 found
  for found in "$root"/lib/*/orvane/"$manifest_name"; do
    [ -f "$found" ] && { echo "$found"; return 0; }
  done
  return 1
}

# The loader cache knows the library by name only after ldconfig, for the
# prefixes whose folders it lists.
refresh_loader_cache() {
  local prefix=$1 destdir=$2
  if [ -z "$destdir" ] && [ "$(id -u)" -eq 0 ] && command -v ldconfig >/dev/null; then
    case $prefix in /usr | /usr/ | /usr/local | /usr/local/) ldconfig ;; esac
  fi
}

uninstall() {
  local prefix=$1 destdir=$2 root manifest kind path left=0
  root="$destdir$prefix"
  if ! manifest=$(find_manifest "$root"); then
    echo "uninstall: no installation made by make install under $root" >&2
    return 1
  fi
  local entries
  entries=$(cat "$manifest")
  # Files and links first (the manifest itself among them) ...
  while read -r kind path; do
    [ "$kind" = f ] || continue
    rm -f -- "$destdir$path"
    # ... with the byte code that python3 compiled beside a module, if any.
    case $path in
      *.py)
        local stem=${path##*/}
        rm -f -- "$destdir${path%/*}/__pycache__/${stem%.py}".*.pyc
        rmdir -- "$destdir${path%/*}/__pycache__" 2>/dev/null || true
        ;;
    esac
  done <<<"$entries"
  # ... then the folders it created, deepest first; one that holds files
  # that make install did not put there stays.
  while read -r kind path; do
    [ "$kind" = d ] || continue
    if [ -d "$destdir$path" ] && ! rmdir -- "$destdir$path" 2>/dev/null; then
      echo "uninstall: kept $destdir$path: it holds files that make install did not put there" >&2
      left=1
    fi
  done < <(sort -r -k2 <<<"$entries")
  refresh_loader_cache "$prefix" "$destdir"
  echo "Removed the installation under $root"
  return $left
}

install() {
  local build=$1 prefix=$2 destdir=$3 root stage previous dir parent
  case $prefix in /*) ;; *) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; return 2 ;; esac
  case $destdir in '' | /*) ;; *) echo "install: DESTDIR must be an absolute path, not '$destdir'" >&2; return 2 ;; esac
  prefix=${prefix%/}
  root="$destdir$prefix"
  # Refused before anything is written, rather than half-way through.
  dir=$root
  while [ ! -d "$dir" ]; do dir=${dir%/*}; [ -n "$dir" ] || dir=/; done
  if [ ! -w "$dir" ]; then
    echo "install: $dir is not writable: run make install as root (sudo), or choose another PREFIX" >&2
    return 1
  fi
  if previous=$(find_manifest "$root"); then
    echo "Removing the earlier installation under $root first"
    uninstall "$prefix" "$destdir" || true
  fi
  stage=$(mktemp -d)
  scratch=$stage
  # Staged first, so that the manifest can say which folders are new.
  mkdir "$stage/root"
  DESTDIR="$stage/root" cmake --install "$build" --prefix "$prefix" >"$stage/log" 2>&1 || {
    cat "$stage/log" >&2
    return 1
  }
  stage=$stage/root
  local folder
  folder=$(cd "$stage$prefix" && find . -path '*/orvane/orvane' -type f | head -n 1)
  [ -n "$folder" ] || { echo "install: no installation folder in the staged tree" >&2; return 1; }
  folder=${folder#./}
  folder=${folder%/orvane}
  local list="$scratch/$manifest_name"
  {
    # The folders that do not exist yet, the prefix and its parents included.
    dir=$root
    while [ "$dir" != "$destdir" ] && [ -n "$dir" ] && [ ! -d "$dir" ]; do
      echo "d ${dir#"$destdir"}"
      parent=${dir%/*}
      dir=$parent
    done
    (cd "$stage$prefix" && find . -mindepth 1 -type d -printf '%P\n') | while read -r dir; do
      [ -d "$root/$dir" ] || echo "d $prefix/$dir"
    done
    (cd "$stage$prefix" && find . -mindepth 1 ! -type d -printf '%P\n') | sort | while read -r path; do
      echo "f $prefix/$path"
    done
    echo "f $prefix/$folder/$manifest_name"
  } >"$list"
  mkdir -p "$root"
  # tar keeps the links as links and leaves the folders that exist as they are.
  (cd "$stage$prefix" && tar -cf - .) | (cd "$root" && tar -xf - --no-overwrite-dir)
  cp "$list" "$root/$folder/$manifest_name"
  refresh_loader_cache "$prefix" "$destdir"
  echo "Installed under $root (make uninstall PREFIX=$prefix${destdir:+ DESTDIR=$destdir} removes it)"
}

scratch=
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT
[ $# -ge 1 ] || usage
action=$1
shift
case $action in
  install) [ $# -ge 2 ] && [ $# -le 3 ] || usage; install "$1" "$2" "${3:-}" ;;
  uninstall) [ $# -ge 1 ] && [ $# -le 2 ] || usage; uninstall "${1%/}" "${2:-}" ;;
  *) usage ;;
esac
