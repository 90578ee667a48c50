#!/usr/bin/env bash
# The example project, the whole road: the templates of examples/Modeles go
# into the installation's Modeles/, then for French and German: set the
# language, add the dictionary, initialise the catalogue, open each data file,
# list its formats and project it. Then what a translator and an integrator
# do: extract the codes to translate, check what a language lacks,
# project every data file in both languages in one batch, and the same batch
# as 2 shards, merged.
#   examples/demo.sh INSTALL_DIR [OUTPUT_DIR]
# OUTPUT_DIR defaults to demo-output beside INSTALL_DIR (build/demo-output
# for `make demo`).
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 INSTALL_DIR [OUTPUT_DIR]" >&2
  exit 2
fi
install=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$(dirname "$install")/demo-output}
orvane="$install/orvane"
[ -x "$orvane" ] || { echo "demo: no orvane command in $install" >&2; exit 1; }

mkdir -p "$install/Modeles" "$install/Work" "$out"
out=$(cd "$out" && pwd)
cp "$here"/Modeles/* "$install/Modeles/"
# Run from the installation (orvane --trace would show the library's trace).
cd "$install"
# The translated copies are made and read in Work/: a DTD that a data file
# names by a relative path is looked for there.
cp "$here/project/survey.dtd" "$install/Work/"
echo "== templates installed into $install/Modeles:"
(cd "$install/Modeles" && ls)

for lang in fr de; do
  dict="$here/dictionaries/demo.$lang.xlf"
  run=("$orvane" --install "$install" --lang "$lang" --dict "$dict")
  echo
  echo "== $lang: formats of the site survey"
  "${run[@]}" formats "$here/project/survey.xml"
  echo "== $lang: projections"
  "${run[@]}" project "$here/project/survey.xml" --format 1 -o "$out/survey.$lang.html"
  "${run[@]}" project "$here/project/survey.xml" --format 1 --expert -o "$out/survey-expert.$lang.html"
  "${run[@]}" project "$here/project/survey.xml" --format 2 --expert -o "$out/survey.$lang.txt"
  "${run[@]}" formats "$here/project/maintenance.xml"
  "${run[@]}" project "$here/project/maintenance.xml" --format 1 -o "$out/maintenance.$lang.html"
done

echo
echo "== extract: the codes of the project and its templates, as the XLIFF file a translator opens"
"$orvane" extract --merge "$here/dictionaries/demo.fr.xlf" -o "$out/to-translate.fr.xlf" \
  "$here/project" "$here/Modeles"
echo "$(grep -c '<unit ' "$out/to-translate.fr.xlf") units, with their French translations kept, in $out/to-translate.fr.xlf"

echo
echo "== check: what each language lacks"
"$orvane" --lang fr --lang de check "$here/project" "$here/Modeles" \
  "$here/dictionaries/demo.fr.xlf" "$here/dictionaries/demo.de.xlf"

echo
echo "== batch: every data file in French and German, one worker process per processor"
"$orvane" --install "$install" --dict "$here/dictionaries/demo.fr.xlf" --dict "$here/dictionaries/demo.de.xlf" \
  project "$here/project" --format 1 --lang fr --lang de -o "$out/batch"
ls "$out/batch"

echo
echo "== shards: the same batch split in 2, as two machines of a job engine would run it"
batch=("$orvane" --install "$install" --dict "$here/dictionaries/demo.fr.xlf" --dict "$here/dictionaries/demo.de.xlf"
       project "$here/project" --format 1 --lang fr --lang de -o "$out/sharded")
echo "-- its units, as an engine plans them (--list-units):"
"${batch[@]}" --list-units
rm -rf "$out/sharded"
pids=()
for shard in 1 2; do
  "${batch[@]}" --shard "$shard/2" -j 1 --json > "$out/shard.$shard.json" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
echo "-- the shards' summaries merged (orvane batch-merge):"
"$orvane" batch-merge "$out/shard.1.json" "$out/shard.2.json" > "$out/batch.json"
echo "the whole batch's summary, each shard's run in it: $out/batch.json"
diff -r "$out/batch" "$out/sharded" && echo "$out/sharded holds what the whole batch wrote, byte for byte"

echo
echo "== the French summary ($out/survey.fr.txt):"
tr -d '\r' < "$out/survey.fr.txt"
echo
echo "Open these in a browser:"
for page in "$out"/*.html; do echo "  file://$page"; done
echo "(logo.png, the survey's picture, was copied beside them.)"

if [ -f "$here/encrypted/demo.sh" ]; then
  echo
  sh "$here/encrypted/demo.sh" "$install"
fi
