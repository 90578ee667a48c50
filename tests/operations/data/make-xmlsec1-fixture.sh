#!/bin/sh
# Regenerates the fixture made by another implementation of XML Encryption:
# Debian's xmlsec1 command (package xmlsec1) encrypts one element of
# xmlsec1-plain.xml with AES-256-CBC under a fresh 32-byte raw key.
#   tests/operations/data/make-xmlsec1-fixture.sh
set -eu
cd "$(dirname "$0")"
command -v xmlsec1 >/dev/null || { echo "xmlsec1 is needed: apt-get install xmlsec1" >&2; exit 1; }

cat > xmlsec1-plain.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Project>
  <XML_InfosGenerales><Application>Orvane</Application></XML_InfosGenerales>
  <Settings>
    <Customer id="C-17">Société Générale &amp; fils</Customer>
    <Price currency="EUR">1250.50</Price>
  </Settings>
</Project>
XML

template=$(mktemp)
trap 'rm -f "$template"' EXIT
cat > "$template" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#" Type="http://www.w3.org/2001/04/xmlenc#Element">
  <EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes256-cbc"/>
  <KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#"><KeyName>CurrentKey</KeyName></KeyInfo>
  <CipherData><CipherValue/></CipherData>
</EncryptedData>
XML

head -c 32 /dev/urandom > xmlsec1-key.bin
xmlsec1 --encrypt --aeskey:CurrentKey xmlsec1-key.bin --xml-data xmlsec1-plain.xml \
  --node-xpath /Project/Settings --output xmlsec1-encrypted.xml "$template"
