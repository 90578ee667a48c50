#!/usr/bin/env bash
# make install and make uninstall of the build, into temporary prefixes:
#  - the standard layout is where GNUInstallDirs and Debian put it, with the
#    manifest that uninstall reads;
#  - the installed command, a C host built with pkg-config and one built with
#    find_package (both linked by name), and the Python package work from it,
#    with a private work folder of the user's own;
#  - uninstall leaves the prefix exactly as it was: a new prefix disappears,
#    an existing one keeps its own files, folders and modes; DESTDIR too;
#  - the one-folder installation has Work/ and Modeles/ beside the library.
#   install_layout_test.sh BUILD_DIR SOURCE_DIR PYTHON3 SANITIZE(ON|OFF)
set -euo pipefail
build=$1 source=$2 python3=$3 sanitize=$4
install_sh=$source/packaging/install.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# A listing of everything under a folder with its type and mode, to compare.
snapshot() { (cd "$1" && find . -printf '%y %m %p -> %l\n' | sort); }

multiarch=$(sed -n 's/^CMAKE_LIBRARY_ARCHITECTURE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$multiarch" ] || multiarch=$(gcc -print-multiarch)
libdir=lib/$multiarch
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

# ---- the standard layout, in a prefix that does not exist yet -----------------
prefix=$tmp/new/prefix
"$install_sh" install "$build" "$prefix" >"$tmp/install.log"
folder=$prefix/$libdir/orvane
for path in bin/orvane include/orvane/Orvane_lib.h "$libdir/libOrvane_lib.so" "$libdir/libOrvane_lib.so.1" \
  "$libdir/pkgconfig/Orvane_lib.pc" "$libdir/cmake/Orvane_lib/Orvane_libConfig.cmake" \
  "$libdir/orvane/libOrvane_lib.so.$version" "$libdir/orvane/libOrvane_lib.so.1" "$libdir/orvane/libOrvane_lib.so" \
  "$libdir/orvane/lexiconLib.so" "$libdir/orvane/CharsetBridge.so" "$libdir/orvane/orvane" \
  "$libdir/orvane/Orvane.ini" "$libdir/orvane/install_manifest.txt"; do
  [ -e "$prefix/$path" ] || fail "make install did not put $path"
done
[ -d "$folder/Modeles" ] || fail "no Modeles/ in the installation folder"
[ ! -e "$folder/Work" ] || fail "the standard layout has a Work/ beside the library"
[ "$(readlink "$prefix/bin/orvane")" = "../$libdir/orvane/orvane" ] || fail "bin/orvane is not a relative link"
[ "$(readlink -f "$prefix/$libdir/libOrvane_lib.so")" = "$(readlink -f "$folder/libOrvane_lib.so.$version")" ] ||
  fail "$libdir/libOrvane_lib.so does not lead to the library of the installation folder"
soname=$(readelf -d "$folder/libOrvane_lib.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libOrvane_lib.so.1 ] || fail "SONAME is '$soname'"
exports=$(nm -D --defined-only "$folder/libOrvane_lib.so.$version" | awk '$2 == "T" {print $3}' | sort)
[ "$(grep -c '^ORVANE_' <<<"$exports")" -eq 32 ] && [ "$(wc -l <<<"$exports")" -eq 32 ] ||
  fail "the library exports $(wc -l <<<"$exports") functions, not the 32 ORVANE_ ones"
grep -q "^prefix=$prefix\$" "$prefix/$libdir/pkgconfig/Orvane_lib.pc" || fail "pkg-config does not name the prefix"
grep -q "^Version: $version\$" "$prefix/$libdir/pkgconfig/Orvane_lib.pc" || fail "pkg-config has not the version"
grep -q 'pcfiledir' "$prefix/$libdir/pkgconfig/Orvane_lib.pc" && fail "pkg-config paths are relative to its file"
[ "$failures" -eq 0 ] && ok "the standard layout under a new prefix"

# ---- using it: the command, two C hosts, the Python package ----------------------
cp "$source"/examples/Modeles/* "$folder/Modeles/"
export HOME=$tmp/home XDG_CACHE_HOME=
mkdir -p "$HOME"
unset XDG_CACHE_HOME ORVANE_WORK_DIR
survey=$source/examples/project/survey.xml
dictionary=$source/examples/dictionaries/demo.fr.xlf
if "$prefix/bin/orvane" --lang fr --dict "$dictionary" formats "$survey" >"$tmp/formats.txt" 2>&1 &&
  grep -q "survey-summary.xsl" "$tmp/formats.txt"; then
  ok "bin/orvane finds its installation folder"
else
  fail "bin/orvane formats: $(cat "$tmp/formats.txt")"
fi
"$prefix/bin/orvane" --lang fr --dict "$dictionary" project "$survey" --format 2 -o "$tmp/survey.txt" >/dev/null 2>&1 &&
  [ -s "$tmp/survey.txt" ] || fail "bin/orvane project wrote nothing"
work=$HOME/.cache/orvane/work
if [ -d "$work" ] && [ "$(stat -c %a "$work")" = 700 ] && [ "$(stat -c %a "$HOME/.cache")" = 700 ]; then
  ok "the work folder is ~/.cache/orvane/work, mode 0700"
else
  fail "no private work folder in $HOME/.cache/orvane: $(ls -la "$HOME/.cache" "$HOME/.cache/orvane" 2>&1)"
fi

host_flags=()
[ "$sanitize" = ON ] && host_flags=(-fsanitize=address,undefined)
expected="Orvane_lib $version: 14 elements, 2 formats"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046
if gcc -std=c99 -Wall -Wextra -pedantic -Werror "${host_flags[@]}" "$source/tests/install/host/host.c" \
  $(pkg-config --cflags --libs Orvane_lib) -o "$tmp/host-pkgconfig" 2>"$tmp/host.log" &&
  [ "$("$tmp/host-pkgconfig" "$survey" 2>>"$tmp/host.log")" = "$expected" ]; then
  ok "a C host built with pkg-config, linked by name"
else
  fail "the pkg-config host: $(cat "$tmp/host.log")"
fi
if cmake -S "$source/tests/install/host" -B "$tmp/host-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="${host_flags[*]}" >"$tmp/cmake.log" 2>&1 &&
  cmake --build "$tmp/host-build" >>"$tmp/cmake.log" 2>&1 &&
  [ "$("$tmp/host-build/host" "$survey" 2>>"$tmp/cmake.log")" = "$expected" ]; then
  ok "a C host built with find_package(Orvane_lib)"
else
  fail "the find_package host: $(cat "$tmp/cmake.log")"
fi
python_environment=()
# python3 is not instrumented: under the sanitizers their runtime goes first.
[ "$sanitize" = ON ] && python_environment=(LD_PRELOAD="$(gcc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0)
site=$(find "$prefix/lib" -type d -name dist-packages | head -n 1)
if env "${python_environment[@]}" PYTHONPATH="$site" "$python3" -c "
import orvane
assert orvane.__version__ == '$version', orvane.__version__
lib = orvane.Library()
lib.set_language('fr')
lib.add_dictionary('$dictionary')
assert lib.formats('$survey') == [1, 2]
" >"$tmp/python.log" 2>&1; then
  ok "the installed Python package loads the installation by default"
else
  fail "the Python package: $(cat "$tmp/python.log")"
fi

# ---- uninstall: the new prefix goes away whole ----------------------------------------
rm -f "$folder"/Modeles/*
"$install_sh" uninstall "$prefix" >"$tmp/uninstall.log" 2>&1 || fail "uninstall: $(cat "$tmp/uninstall.log")"
if [ ! -e "$tmp/new" ]; then ok "uninstall removed the prefix it had created"; else
  fail "uninstall left: $(cd "$tmp/new" && find .)"
fi
"$install_sh" uninstall "$prefix" >/dev/null 2>&1 && fail "a second uninstall found something to remove"

# ---- an existing prefix keeps what it had, with its modes --------------------------------
prefix=$tmp/existing
mkdir -p "$prefix/bin" "$prefix/include" "$prefix/lib/$multiarch/pkgconfig" "$prefix/share"
echo mine >"$prefix/bin/tool"
echo mine >"$prefix/lib/$multiarch/pkgconfig/other.pc"
chmod 2775 "$prefix/lib"
before=$(snapshot "$prefix")
"$install_sh" install "$build" "$prefix" >/dev/null
"$install_sh" install "$build" "$prefix" >/dev/null  # again, over the first one
[ "$(stat -c %a "$prefix/lib")" = 2775 ] || fail "make install changed the mode of an existing folder"
"$install_sh" uninstall "$prefix" >/dev/null
if [ "$(snapshot "$prefix")" = "$before" ]; then ok "an existing prefix is left as it was"; else
  fail "the prefix changed: $(diff <(echo "$before") <(snapshot "$prefix"))"
fi

# ---- DESTDIR ------------------------------------------------------------------------------
mkdir "$tmp/dest"
"$install_sh" install "$build" /usr "$tmp/dest" >/dev/null
[ -e "$tmp/dest/usr/$libdir/orvane/libOrvane_lib.so.$version" ] || fail "nothing under DESTDIR/usr"
grep -q '^prefix=/usr$' "$tmp/dest/usr/$libdir/pkgconfig/Orvane_lib.pc" || fail "pkg-config names DESTDIR"
grep -q "Wl,-rpath" "$tmp/dest/usr/$libdir/pkgconfig/Orvane_lib.pc" && fail "pkg-config gives /usr hosts a RUNPATH"
[ -d "$tmp/dest/usr/lib/python3/dist-packages/orvane" ] || fail "the Python package is not in /usr/lib/python3/dist-packages"
"$install_sh" uninstall /usr "$tmp/dest" >/dev/null
if [ -z "$(ls -A "$tmp/dest")" ]; then ok "DESTDIR: installed and removed"; else fail "DESTDIR kept: $(cd "$tmp/dest" && find .)"; fi

# ---- the one-folder installation ---------------------------------------------------------
cmake --install "$build" --prefix "$tmp/folder" --component folder >/dev/null
for path in libOrvane_lib.so libOrvane_lib.so.1 lexiconLib.so CharsetBridge.so orvane Modeles Work; do
  [ -e "$tmp/folder/$path" ] || fail "the folder installation has no $path"
done
[ "$(cd "$tmp/folder" && find . -mindepth 1 -maxdepth 1 | wc -l)" -eq 8 ] ||
  fail "the folder installation holds more than its runtime: $(cd "$tmp/folder" && ls)"
[ "$failures" -eq 0 ] && ok "the one-folder installation"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
