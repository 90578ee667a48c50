#!/bin/sh
# Regenerates the encrypted example project and its key with the orvane
# command itself (orvane encrypt, through xmlsec like the decryption):
#   project.xml      the project in the clear (written by this script)
#   project.key      a fresh raw 32-byte AES-256 key
#   project.enc.xml  the customer block encrypted as an element (AES-256-GCM)
#                    and the content of the price list (AES-256-CBC)
#   examples/encrypted/make-example.sh [ORVANE]
# ORVANE is the orvane command to use (default: orvane on the PATH, else the
# one of build/stage).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
orvane=${1:-$(command -v orvane || echo "$here/../../build/stage/orvane")}
[ -x "$orvane" ] || { echo "make-example: no orvane command at $orvane (build it with make, or give its path)" >&2; exit 1; }
cd "$here"

cat > project.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Project>
  <XML_InfosGenerales>
    <Application>Orvane</Application>
    <TypeFichier>Devis</TypeFichier>
    <Version>1</Version>
  </XML_InfosGenerales>
  <Title>@P100</Title>
  <Customer id="C-2041">
    <Name>Atelier Moreau</Name>
    <City>Lyon</City>
  </Customer>
  <Prices currency="EUR">
    <Item label="@P101">1250.50</Item>
    <Item label="@P102">320.00</Item>
  </Prices>
</Project>
XML

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 32 /dev/urandom > project.key
"$orvane" encrypt project.xml --key-file project.key --select /Project/Customer --cipher aes256-gcm \
  -o "$work/step1.xml"
"$orvane" encrypt "$work/step1.xml" --key-file project.key --select /Project/Prices --content --cipher aes256-cbc \
  -o project.enc.xml
echo "wrote project.enc.xml and project.key"
