#!/bin/sh
# The encrypted example: decrypt a project, read a value from it with the
# keyed XPath opening, and project it into French HTML in one call.
#   examples/encrypted/demo.sh INSTALL_DIR
# The key is read from project.key (raw bytes), never given on the command line.
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 INSTALL_DIR" >&2
  exit 2
fi
install=$1
here=$(cd "$(dirname "$0")" && pwd)
orvane="$install/orvane"
out=$(mktemp -d "${TMPDIR:-/tmp}/orvane-encrypted-XXXXXX")
trap 'rm -rf "$out"' EXIT

echo "== decrypt: orvane decrypt project.enc.xml --key-file project.key"
"$orvane" decrypt "$here/project.enc.xml" --key-file "$here/project.key" -o "$out/project.xml"
grep -A3 '<Customer' "$out/project.xml"

echo "== keyed XPath: the customer's city, read from the encrypted file"
if "$orvane" xpath --help 2>/dev/null | grep -q -- '--key-file'; then
  "$orvane" xpath "$here/project.enc.xml" --string --key-file "$here/project.key" /Project/Customer/City
else
  echo "(skipped: this orvane xpath has no --key-file yet)"
fi

echo "== project: decrypted, translated into French, through summary.xsl (HTML)"
"$orvane" --lang fr --dict "$here/fr.xlf" project-file "$here/project.enc.xml" "$here/summary.xsl" \
  -o "$out/summary.html" --mode 1 --key-file "$here/project.key"
cat "$out/summary.html"
