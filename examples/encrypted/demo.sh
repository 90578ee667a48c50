#!/bin/sh
# The encrypted example: encrypt a project, decrypt it, read a value from it
# with the keyed XPath opening, and project it into French HTML in one call.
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

echo "== encrypt: orvane encrypt project.xml --key-file project.key --select /Project/Customer"
"$orvane" encrypt "$here/project.xml" --key-file "$here/project.key" --select /Project/Customer -o "$out/enc.xml"
grep -c 'EncryptedData xmlns' "$out/enc.xml" | sed 's/^/   EncryptedData elements written: /'
if command -v xmlsec1 >/dev/null 2>&1; then
  echo "   read back by xmlsec1 --decrypt: $(xmlsec1 --decrypt --aeskey:CurrentKey "$here/project.key" "$out/enc.xml" |
    grep -o '<City>[^<]*</City>')"
fi

echo "== decrypt: orvane decrypt project.enc.xml --key-file project.key"
"$orvane" decrypt "$here/project.enc.xml" --key-file "$here/project.key" -o "$out/project.xml"
grep -A3 '<Customer' "$out/project.xml"

echo "== keyed XPath: the customer's city, read from the encrypted file"
"$orvane" xpath "$here/project.enc.xml" --key-file "$here/project.key" /Project/Customer/City

echo "== project: decrypted, translated into French, through summary.xsl (HTML)"
"$orvane" --lang fr --dict "$here/fr.xlf" project-file "$here/project.enc.xml" "$here/summary.xsl" \
  -o "$out/summary.html" --mode 1 --key-file "$here/project.key"
cat "$out/summary.html"
