#!/bin/sh
# Regenerates the encrypted example project and its key with xmlsec's own
# command (Debian package xmlsec1):
#   project.xml      the project in the clear (written by this script)
#   project.key      a fresh raw 32-byte AES-256 key
#   project.enc.xml  the customer block encrypted as an element (AES-256-GCM)
#                    and the content of the price list (AES-256-CBC)
#   examples/encrypted/make-example.sh
set -eu
cd "$(dirname "$0")"
command -v xmlsec1 >/dev/null || { echo "xmlsec1 is needed: apt-get install xmlsec1" >&2; exit 1; }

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

# template ALGORITHM TYPE: an EncryptedData template for xmlsec1.
template() {
  cat <<XML
<?xml version="1.0" encoding="UTF-8"?>
<EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#" Type="http://www.w3.org/2001/04/xmlenc#$2">
  <EncryptionMethod Algorithm="$1"/>
  <KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#"><KeyName>CurrentKey</KeyName></KeyInfo>
  <CipherData><CipherValue/></CipherData>
</EncryptedData>
XML
}

head -c 32 /dev/urandom > project.key
template http://www.w3.org/2009/xmlenc11#aes256-gcm Element > "$work/element.xml"
template http://www.w3.org/2001/04/xmlenc#aes256-cbc Content > "$work/content.xml"
xmlsec1 --encrypt --aeskey:CurrentKey project.key --xml-data project.xml \
  --node-xpath /Project/Customer --output "$work/step1.xml" "$work/element.xml"
xmlsec1 --encrypt --aeskey:CurrentKey project.key --xml-data "$work/step1.xml" \
  --node-xpath /Project/Prices --output project.enc.xml "$work/content.xml"
echo "wrote project.enc.xml and project.key"
