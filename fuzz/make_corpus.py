#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The layouts are those described at the top of each fuzz/<target>_fuzzer.cpp.
The encrypted seeds are made with the xmlsec1 command (Debian package
xmlsec1) from plain documents and known keys, so anyone can make them again:
    python3 fuzz/make_corpus.py
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

DOCUMENTS = {
    "codes": b'<?xml version="1.0" encoding="UTF-8"?>\n<doc a="@P1" b="plain"><t>@T2</t><u>  @O3</u><v>@Uz9 and more</v></doc>\n',
    "xsl": b'<root xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:value-of select="@P1">@T2</xsl:value-of><xsl x="@P1"/></root>',
    "mixed": b"<a>@P1<b>@T2</b>@O3<?pi data?><!-- @P1 --><![CDATA[@P1 <raw>]]>tail</a>",
    "entities": b'<!DOCTYPE d [<!ENTITY e "@P1 &amp; more"><!ENTITY f "&e;&e;">]><d x="&e;">&f; &lt;&gt;&quot;&apos;&#233;&#x20AC;</d>',
    "doctype": b'<?xml version="1.0"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "missing.dtd">\n<html><body/></html>',
    "namespaces": b'<p:r xmlns:p="urn:p" xmlns="urn:d" p:a="@P1"><p:c p:b="&#9;&#10;&#13;">x&#13;y</p:c><e/></p:r>',
    "latin1": b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<t v="\xe9t\xe9">caf\xe9 @P1</t>',
    "empty_root": b"<r/>",
    "deep": b"<a>" * 40 + b"@P1" + b"</a>" * 40,
    "quotes": b"<q a='x\"y' b=\"it's\">\"quoted\" &amp; 'apos'</q>",
    "broken": b"<a><b></a>",
    "infos": b'<?xml version="1.0"?>\n<projet><XML_InfosGenerales><application>fuzz</application>'
             b'<formatSortie>0</formatSortie><typeFichier>1</typeFichier><version>1</version></XML_InfosGenerales>'
             b'<titre>@P1</titre><ligne prix="12.5">@T2</ligne><img src="logo.png"/></projet>\n',
    # libxml2 writes this namespace name unescaped: its own dump does not read back.
    "namespace_with_ampersand": b'<root xmlns:xsl="&amp;//www.w3.org]nsform"><xsl:value-of>@T2</xsl:value-of></root>',
    "infos2": b'<projet><XML_InfosGenerales><typeFichier>2</typeFichier><version>2</version></XML_InfosGenerales>'
              b'<texte>@O3</texte><texte>deux</texte></projet>',
    "subset": b'<?xml version="1.0"?>\n<!DOCTYPE d SYSTEM "d.dtd" [\n<!NOTATION gif SYSTEM "image/gif">'
              b'<!ENTITY logo SYSTEM "logo.gif" NDATA gif><!ELEMENT d (t|u)*><!ATTLIST d v CDATA "@P1"'
              b' xmlns:p CDATA #FIXED "urn:p" k (a|b) "a" n NMTOKENS #IMPLIED>\n<!-- c --><?pi x?>'
              b'<!ENTITY e "&#38;#60;&#37;&#34;">]>\n<d n=" x  y "><t>@P1</t><u>&e;</u><?pi y?>10<!-- EUR -->0</d>',
    "parameter_entities": b'<!DOCTYPE d [<!ENTITY % p "<!ENTITY e \'@T2\'><!ATTLIST d a CDATA \'&#37;\'>"> %p;'
                          b' <!ENTITY % q \'<!ENTITY &#37; r "<!ENTITY f &#38;#34;x&#38;#34;>">\'> %q; %r;]>'
                          b'<d>&e;&f;</d>',
    "identifiers": b'<!DOCTYPE d PUBLIC "-//O\'R//DTD//EN" \'q"uote.dtd\'><d/>',
    # Rewrites that must come out the same at every pass: line ends in a
    # public identifier, a default its enumeration cannot take.
    "public_line_ends": b'<!DOCTYPE d PUBLIC "-//O\n R//DTD//EN\n" \'d.dtd\n\'><d/>',
    "dropped_default": b'<!DOCTYPE d [<!ATTLIST d k (a|b) "a;&#34;" f (a|b) #FIXED "b">]><d/>',
}

XLIFF = {
    "xliff12": b'<?xml version="1.0" encoding="UTF-8"?>\n<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">'
               b'<file source-language="en" target-language="fz" datatype="plaintext" original="f"><body>'
               b'<trans-unit id="P1"><source>a</source><target>Un &lt;texte&gt;</target></trans-unit>'
               b'<trans-unit id="T2"><source>b</source><target>\xc3\xa9\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</target></trans-unit>'
               b'<trans-unit id="I_a.b-c"><source>c</source><target>ligne@\\cligne</target></trans-unit>'
               b"</body></file></xliff>",
    "xliff20": b'<xliff version="2.0" xmlns="urn:oasis:names:tc:xliff:document:2.0" srcLang="en" trgLang="fz"><file id="f">'
               b'<unit id="Uz9"><segment><source>s</source><target>deux</target></segment>'
               b"<segment><source>t</source><target> segments</target></segment></unit>"
               b'<unit id="L1"><segment><source>x</source></segment></unit></file></xliff>',
    "xliff_groups": b'<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2"><file source-language="en" '
                    b'target-language="fz" datatype="plaintext" original="f"><body><group id="g">'
                    b'<trans-unit id="O3"><source>a</source><target><g id="1">inline</g> text</target></trans-unit>'
                    b"</group></body></file></xliff>",
    "not_xliff": b"<root><trans-unit id='P1'><target>x</target></trans-unit></root>",
}

XPATHS = [b"count(//*)", b"//t", b"//@*", b"string(/*)", b"number(//ligne/@prix)", b"//text()",
          b"sum(//*[@prix]/@prix)", b"//*[local-name()='c']", b"concat(//t, '-', //u)", b"1 div 0",
          b"//XML_InfosGenerales/version/text()", b"/", b"//comment()", b"-2147483649", b"substring('abc', 2)"]

KEYS = {16: b"0123456789abcdef", 24: b"0123456789abcdefghijklmn", 32: b"0123456789abcdefghijklmnopqrstuv"}
KEY_CHOICE = {16: 0, 24: 1, 32: 2}


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def record(path, value, kind, create):
    return bytes([len(path)]) + path + struct.pack("<H", len(value)) + value + bytes([kind, create])


def encrypt(document, xpath, key_size, algorithm, content=False, wraps=(), binary=False):
    """The document with the node at xpath replaced by EncryptedData (xmlsec1).

    With wraps (kw-aes key sizes), a new session key of the algorithm's size
    is wrapped in one EncryptedKey for each, with the key of that size. With
    binary, document is encrypted as bytes into a part of that Type (none
    for None), returned alone."""
    kind = "Content" if content else "Element"
    if wraps:
        key_info = "".join(
            '<EncryptedKey xmlns="http://www.w3.org/2001/04/xmlenc#">'
            '<EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#kw-aes%d"/>'
            '<KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#"><KeyName>k%d</KeyName></KeyInfo>'
            "<CipherData><CipherValue/></CipherData></EncryptedKey>" % (size * 8, size) for size in wraps)
    else:
        key_info = "<KeyName/>"
    type_attribute = "" if binary and content is None else ' Type="http://www.w3.org/2001/04/xmlenc#%s"' % kind
    template = (
        '<EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#"%s>'
        '<EncryptionMethod Algorithm="%s"/>'
        '<KeyInfo xmlns="http://www.w3.org/2000/09/xmldsig#">%s</KeyInfo>'
        "<CipherData><CipherValue/></CipherData></EncryptedData>" % (type_attribute, algorithm, key_info))
    with tempfile.TemporaryDirectory() as work:
        paths = {name: os.path.join(work, name) for name in ("key", "doc.xml", "tmpl.xml", "out.xml")}
        keys = []
        for size in wraps or (key_size,):
            path = os.path.join(work, "key%d" % size)
            with open(path, "wb") as f:
                f.write(KEYS[size])
            keys += ["--aeskey:k%d" % size if wraps else "--aeskey:CurrentKey", path]
        with open(paths["doc.xml"], "wb") as f:
            f.write(document)
        with open(paths["tmpl.xml"], "w") as f:
            f.write(template)
        session = ["--session-key", "aes-%d" % (key_size * 8)] if wraps else []
        data = ["--binary-data", paths["doc.xml"]] if binary else ["--xml-data", paths["doc.xml"], "--node-xpath", xpath]
        subprocess.run(["xmlsec1", "encrypt"] + session + keys + data + ["--output", paths["out.xml"], paths["tmpl.xml"]],
                       check=True, stdout=subprocess.DEVNULL)
        with open(paths["out.xml"], "rb") as f:
            return f.read()


def by_reference(encrypted, uri, transforms):
    """The encrypted document with the cipher text of its part in an element
    rep:CipherValue Id="c1" at the end of the root, and a CipherReference
    with the URI and the transforms in the part instead."""
    start = encrypted.rindex(b"<CipherValue>")
    end = encrypted.rindex(b"</CipherValue>") + len(b"</CipherValue>")
    cipher_text = encrypted[start + len(b"<CipherValue>"):end - len(b"</CipherValue>")]
    reference = b'<CipherReference URI="' + uri + b'"><Transforms>' + transforms + b"</Transforms></CipherReference>"
    document = encrypted[:start] + reference + encrypted[end:]
    close = document.rindex(b"</")
    return (document[:close] + b'<rep:CipherValue xmlns:rep="urn:rep" Id="c1">' + cipher_text + b"</rep:CipherValue>"
            + document[close:])


def transform(algorithm, xpath=b""):
    head = b'<ds:Transform xmlns:ds="http://www.w3.org/2000/09/xmldsig#" Algorithm="' + algorithm + b'"'
    if not xpath:
        return head + b"/>"
    return head + b'><ds:XPath xmlns:rep="urn:rep">' + xpath + b"</ds:XPath></ds:Transform>"


XPATH_TRANSFORM = b"http://www.w3.org/TR/1999/REC-xpath-19991116"
BASE64 = transform(b"http://www.w3.org/2000/09/xmldsig#base64")


def xmlenc(size, mode="cbc"):
    if mode == "gcm":
        return "http://www.w3.org/2009/xmlenc11#aes%d-gcm" % (size * 8)
    return "http://www.w3.org/2001/04/xmlenc#aes%d-cbc" % (size * 8)


def decrypt_seeds():
    plain = b'<?xml version="1.0"?>\n<projet><titre>@P1</titre><secret><montant>42</montant><nom>Bob</nom></secret>' \
            b"<autre><code>7</code></autre></projet>\n"
    seeds = {}
    for size in (16, 24, 32):
        seeds["cbc%d" % size] = bytes([KEY_CHOICE[size]]) + KEYS[size] + encrypt(plain, "/projet/secret", size, xmlenc(size))
    seeds["gcm16"] = bytes([0]) + KEYS[16] + encrypt(plain, "/projet/secret", 16, xmlenc(16, "gcm"))
    seeds["content32"] = bytes([2]) + KEYS[32] + encrypt(plain, "/projet/secret", 32, xmlenc(32), content=True)
    inner = encrypt(plain, "/projet/secret", 16, xmlenc(16))
    seeds["nested"] = bytes([0]) + KEYS[16] + encrypt(inner, "/projet", 16, xmlenc(16))
    twice = encrypt(plain, "/projet/secret", 16, xmlenc(16))
    seeds["two_parts"] = bytes([0]) + KEYS[16] + encrypt(twice, "/projet/autre", 16, xmlenc(16))
    seeds["wrong_key"] = bytes([0]) + b"fedcba9876543210" + encrypt(plain, "/projet/secret", 16, xmlenc(16))
    seeds["short_key"] = bytes([0xC0 + 5]) + b"01234" + encrypt(plain, "/projet/secret", 16, xmlenc(16))
    seeds["plain"] = bytes([0]) + KEYS[16] + plain
    # A CipherData with no CipherValue: xmlsec 1.2.37 leaks its output buffer on it.
    seeds["no_cipher_value"] = bytes([0]) + KEYS[16] + (
        b'<projet><EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#" '
        b'Type="http://www.w3.org/2001/04/xmlenc#Element"><EncryptionMethod '
        b'Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><CipherData></CipherData></EncryptedData></projet>')
    seeds["cipher_reference"] = bytes([0]) + KEYS[16] + (
        b'<projet><EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#" '
        b'Type="http://www.w3.org/2001/04/xmlenc#Element"><EncryptionMethod '
        b'Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><CipherData>'
        b'<CipherReference URI="file:///etc/hostname"/></CipherData></EncryptedData></projet>')
    # The session key wrapped with the host's key (xmlsec1 --session-key), for one or two recipients.
    seeds["kw_aes128"] = bytes([0]) + KEYS[16] + encrypt(plain, "/projet/secret", 16, xmlenc(16), wraps=(16,))
    seeds["kw_aes256_gcm"] = bytes([2]) + KEYS[32] + encrypt(plain, "/projet/secret", 32, xmlenc(32, "gcm"),
                                                             content=True, wraps=(32,))
    seeds["kw_two_recipients"] = bytes([1]) + KEYS[24] + encrypt(plain, "/projet/secret", 16, xmlenc(16),
                                                                 wraps=(32, 24))
    # A key longer than its algorithm's, its first 32 bytes right: refused.
    seeds["long_key"] = bytes([0xC0 + 48]) + KEYS[32] + KEYS[16] + encrypt(plain, "/projet/secret", 32, xmlenc(32))
    # Cipher text elsewhere in the document: the whole document filtered by XPath, or the element of an ID.
    direct = encrypt(plain, "/projet/secret", 16, xmlenc(16))
    seeds["reference_document"] = bytes([0]) + KEYS[16] + by_reference(
        direct, b"", transform(XPATH_TRANSFORM, b'self::text()[parent::rep:CipherValue[@Id="c1"]]') + BASE64)
    seeds["reference_id"] = bytes([0]) + KEYS[16] + by_reference(
        direct, b"#c1", transform(XPATH_TRANSFORM, b"self::text()") + BASE64)
    # Parts that decrypt into no XML, and one without a type.
    for name, data, kind in (("not_xml", b"just text, no markup <", False), ("cut_markup", b"<a><b>text</a>", True),
                             ("no_type", b"<a/>", None)):
        part = encrypt(data, None, 16, xmlenc(16), content=kind, binary=True)
        part = part[part.index(b"<EncryptedData"):]
        seeds[name] = bytes([0]) + KEYS[16] + b"<projet><titre>t</titre>" + part + b"</projet>"
    seeds["skeleton"] = bytes([1]) + KEYS[24] + (
        b'<r><EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#" Type="http://www.w3.org/2001/04/xmlenc#Element">'
        b'<EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes192-cbc"/>'
        b"<CipherData><CipherValue>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</CipherValue></CipherData>"
        b"</EncryptedData></r>")
    return seeds


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    for name, document in DOCUMENTS.items():
        write("translate_buffer", name, document)
        write("parse_and_translate", name, document)
        for choice in (0, 1, 2, 0x80):
            write("project_buffer", "%s_%02x" % (name, choice), bytes([choice]) + document)
    write("parse_and_translate", "utf16", "\ufeff<?xml version='1.0' encoding='UTF-16'?><a b='@P1'>\u00e9</a>".encode("utf-16-le"))
    write("parse_and_translate", "bom", b"\xef\xbb\xbf<a>@P1</a>")

    modifications = [
        ("text", 0x10, [record(b"doc/t", b"nouveau", 0, 0)], DOCUMENTS["codes"]),
        ("attr", 0x10, [record(b"doc/a", b'"quoted" & <x>', 1, 0)], DOCUMENTS["codes"]),
        ("create", 0x20, [record(b"doc/new", b"cr\xe9\xe9", 0, 1), record(b"doc/child/id", b"7", 1, 1)], DOCUMENTS["codes"]),
        ("convert_in_place", 0x13, [record(b"doc/t", b"\xe9t\xe9 \x80", 0, 0)], DOCUMENTS["codes"]),
        ("full_fields", 0x10, [record(b"d" * 128, b"v" * 1024, 0, 1)], b"<d>x</d>"),
        ("children", 0x30, [record(b"a", b"A", 0, 0), record(b"a/b", b"B", 0, 1), record(b"a", b"second", 0, 1)],
         DOCUMENTS["mixed"]),
        ("broken", 0x12, [record(b"a/b", b"x", 0, 0)], DOCUMENTS["broken"]),
        ("entities", 0x10, [record(b"d", b"&e;", 0, 0), record(b"d/x", b"\t\n\r", 1, 0)], DOCUMENTS["entities"]),
        ("subset", 0x10, [record(b"d/t", b"x", 0, 0)], DOCUMENTS["subset"]),
    ]
    for name, flags, records, document in modifications:
        write("file_modifications", name, bytes([flags]) + b"".join(records) + document)

    for index, expression in enumerate(XPATHS):
        for name in ("codes", "infos", "entities", "namespaces"):
            write("xpath", "%02d_%s" % (index, name), expression + b"\n" + DOCUMENTS[name])

    for name, seed in decrypt_seeds().items():
        write("decrypt", name, seed)

    workflow = [
        ("plain", 0x00, 0, b"", DOCUMENTS["infos"]),
        ("expert", 0x02, 0, b"", DOCUMENTS["infos"]),
        ("type2", 0x00, 0, b"", DOCUMENTS["infos2"]),
        ("ex_given", 0x01, 1, b"1.0", b"<projet><t>@P1</t></projet>"),
        ("ex_type2", 0x01, 2, b"2", DOCUMENTS["codes"]),
        ("unlisted", 0x04, 0, b"", DOCUMENTS["infos"]),
        ("reinit", 0x80, 0, b"", DOCUMENTS["infos"]),
        ("no_header", 0x00, 0, b"", DOCUMENTS["codes"]),
        ("broken", 0x00, 0, b"", DOCUMENTS["broken"]),
    ]
    for name, flags, kind, version, source in workflow:
        write("workflow_open", name, bytes([flags, kind]) + version + b"\n" + source)

    texts = {"ascii": b"Hello world", "latin": b"caf\xe9 \x80 \x9f \xff", "sjis": b"\x82\xa0\x82\xa2 \x93\xfa\x96\x7b",
             "gbk": b"\xd6\xd0\xce\xc4", "cyrillic": b"\xcf\xf0\xe8\xe2\xe5\xf2", "lone_lead": b"abc\x82",
             "nul": b"a\x00b"}
    for index, (name, text) in enumerate(texts.items()):
        for case in range(4):
            write("ansi_to_utf8", "%s_%d" % (name, case), bytes([index * 3, case]) + text)
    languages = {"fr": 27, "ja": 12, "zh": 3, "ru": 16, "th": 20, "ar": 2, "el": 8}
    utf8 = {"mixed": "été € 中文 ภาษา 😀".encode(), "invalid": b"\xc3\x28 \xe2\x82 \xf0\x9f\x98 \xed\xa0\x80 \xff"}
    for language, index in languages.items():
        for name, text in texts.items():
            write("charset", "%s_to_utf8_%s" % (language, name), bytes([index, 0]) + text)
        for name, text in utf8.items():
            write("charset", "%s_from_utf8_%s" % (language, name), bytes([index, 1]) + text)

    ini = {
        "plain": b"GENERAL\tTHESAU_LIBRARY\n[GENERAL]\nDEBUG=1\nTHESAU_LIBRARY=./lx.so\nUTF8_CONVERTER_LIBRARY=../cb.so\n",
        "cases": b"general\tdebug\n; comment\n[ General ]\n  Debug  =  -12abc  \n[OTHER]\nDEBUG=3\n",
        "long": b"GENERAL\tKEY\n[GENERAL]\nKEY=" + b"x" * 400 + b"\n",
        "crlf": b"GENERAL\tDEBUG\r\n[GENERAL]\r\nDEBUG=99999999999\r\n",
        "no_section": b"\tKEY\nKEY=1\n[\nKEY=2\n[]\nKEY=3\n",
        "first_wins": b"GENERAL\tA\n[GENERAL]\nA=1\nA=2\n[GENERAL]\nA=3\n",
    }
    for name, data in ini.items():
        write("ini", name, data)

    for name, document in XLIFF.items():
        for options in (0x00, 0x01, 0x12, 0x33, 0x40, 0x71, 0xF3):
            write("lexicon", "%s_%02x" % (name, options), bytes([options]) + document)


if __name__ == "__main__":
    if shutil.which("xmlsec1") is None:
        sys.exit("make_corpus.py needs the xmlsec1 command (apt-get install xmlsec1)")
    main()
