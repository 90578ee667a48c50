#!/usr/bin/env bash
# make bench: builds with optimisation in its own tree, installs the peer
# tools when run as root, generates the data and runs every row of
# orvane_bench side by side with its floor and its peers. Writes
# bench/RESULTS.md and bench/RESULTS.png.
# usage: bench/run-bench.sh   (SIZES="50 200" REPS=3 BUILD_BENCH=build-bench JOBS=N)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_BENCH:-build-bench}
sizes=${SIZES:-50 200}
reps=${REPS:-3}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/ensure-deps.sh
# itstool and gettext (msgfmt makes the .mo it reads): the peer of orvane translate.
peers=(xmlstarlet xsltproc xmlsec1 gnuplot-nox libxml2-utils itstool gettext)
missing=()
for package in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing the peers: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq "${missing[@]}" >/dev/null || { apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null; }
  else
    echo "note: not root, the rows of ${missing[*]} are skipped (sudo apt-get install -y ${missing[*]})"
  fi
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
bench="$build/bench/orvane_bench"

data="$root/$build/bench-data"
echo "Generating the data ($sizes MB) in $data"
# shellcheck disable=SC2086
"$bench" data "$data" $sizes
if command -v msgfmt >/dev/null; then
  msgfmt -o "$data/command.fr.mo" "$data/command.fr.po"
else
  rm -f "$data/command.fr.mo"
fi

# Two staged installations, as a host has them: one with the constant-time
# translator named in its Orvane.ini, one with the shipped companions.
install_dir="$root/$build/bench-install"
lexicon_dir="$root/$build/bench-install-lexicon"
for dir in "$install_dir" "$lexicon_dir"; do
  rm -rf "$dir"
  cmake --install "$build" --prefix "$dir" --component folder >/dev/null
  cp "$data"/Modeles/*.xsl "$dir/Modeles/"
done
cp "$build/bench/BenchLexicon.so" "$install_dir/"
printf '[GENERAL]\nTHESAU_LIBRARY=%s/BenchLexicon.so\nUTF8_CONVERTER_LIBRARY=%s/BenchLexicon.so\n' \
  "$install_dir" "$install_dir" >"$install_dir/Orvane.ini"

scratch="$root/$build/bench-scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
"$bench" run --data "$data" --install "$install_dir" --lexicon-install "$lexicon_dir" --scratch "$scratch" \
  --out "$root/bench" --sizes "$sizes" --reps "$reps"
