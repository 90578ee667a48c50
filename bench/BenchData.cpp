// The data of every row: project documents of the sizes asked for, the
// modification records, the template catalogue and its stylesheets, a
// dictionary of the codes used, and two documents with XML Encryption parts
// made with xmlsec.
//
// orvane_bench data DIR SIZE_MB...
//   DIR/project_<S>.xml        a project document of about S MB
//   DIR/mods_<N>.txt           N modification records (kind, path, value)
//   DIR/Modeles/bench_NN.xsl   the 20 templates of one type and version
//   DIR/project.xsl            the stylesheet of the projection rows
//   DIR/identity.xsl           the identity transformation
//   DIR/bench.xlf              an XLIFF dictionary of the codes of the documents
//   DIR/enc_1000.xml           1000 small encrypted elements
//   DIR/enc_10mb.xml           one encrypted element of 10 MB
//   DIR/key.bin                the AES-128 key of both
//   DIR/dictionaries/          XLIFF dictionaries of 120,000 and 1,000 units, 1.2 and 2.0
//   DIR/command.xml            a 5 MB document whose coded texts are codes alone, for the command rows
//   DIR/command.fr.po          the same translations as a PO catalogue, and command.its the rules
//                              that mark the coded texts and values translatable (itstool)
//   DIR/mods_<N>.records       the records of mods_<N>.txt as orvane modify reads them
//   DIR/batch/data_NN.xml      the 20 data files of the batch rows (1 MB each)
#include "Bench.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmlsec.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kGroups = 100;  // Settings/Group_000 .. Group_099
constexpr int kParams = 100;  // each with Param_000 .. Param_099
const unsigned char kKey[16] = {0x4f, 0x72, 0x76, 0x61, 0x6e, 0x65, 0x2d, 0x62,
                                0x65, 0x6e, 0x63, 0x68, 0x2d, 0x6b, 0x65, 0x79};

// A small deterministic generator: the same data on every machine.
struct Rng {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 11);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool oneIn(int n) { return below(n) == 0; }
};

const char *const kCodes[] = {"@P12 ", "@T5 ", "@O7 ", "@I3 ", "@L40 ", "@F2 ", "@C9 ", "@U1 "};

// Every code of kCodes, among a thousand units as a project's dictionary has.
std::string dictionary() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\"><file source-language=\"en\" "
                      "target-language=\"fr\" datatype=\"plaintext\" original=\"bench\"><body>\n";
    auto unit = [&out](const std::string &id) {
        out +=
            "<trans-unit id=\"" + id + "\"><source>x</source><target>Texte traduit " + id + "</target></trans-unit>\n";
    };
    for (int i = 0; i < 1000; ++i) unit("P" + std::to_string(i));
    for (const char *code : kCodes)
        if (code[1] != 'P') unit(std::string(code + 1, strchr(code, ' ')));
    return out + "</body></file></xliff>\n";
}

// About one text in ten begins with a translation code.
void text(std::string &out, Rng &rng, const char *plain) {
    if (rng.oneIn(10)) out += kCodes[rng.below(8)];
    out += plain;
}

// The units of the command rows' dictionaries: P0 .. P999.
constexpr int kCommandUnits = 1000;

// About one text in ten is a code alone, of a unit of the command
// dictionaries: a peer that translates whole texts from a catalogue (itstool)
// then does the very work of the library, one look-up a coded text.
void codeAlone(std::string &out, Rng &rng, const char *plain) {
    if (rng.oneIn(10)) out += "@P" + std::to_string(rng.below(kCommandUnits));
    else out += plain;
}

// How the texts of a document are made: text or codeAlone.
using TextMaker = void (*)(std::string &, Rng &, const char *);

std::string num(int value, int width = 0) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

void header(std::string &out, int format) {
    out += "<XML_InfosGenerales><application>Bench</application><formatSortie>" + num(format) +
           "</formatSortie><typeFichier>7</typeFichier><version>2.0</version></XML_InfosGenerales>";
}

void settings(std::string &out, Rng &rng, TextMaker text) {
    out += "\n  <Settings>";
    for (int g = 0; g < kGroups; ++g) {
        out += "\n    <Group_" + num(g, 3) + " name=\"";
        text(out, rng, ("group " + num(g)).c_str());
        out += "\" order=\"" + num(g) + "\">";
        for (int p = 0; p < kParams; ++p) {
            out += "\n      <Param_" + num(p, 3) + " unit=\"mm\" min=\"0\" max=\"" + num(100 + p) + "\">" +
                   num((g * 7 + p * 3) % 1000) + "</Param_" + num(p, 3) + ">";
        }
        out += "\n    </Group_" + num(g, 3) + ">";
    }
    out += "\n  </Settings>";
}

// One data record: nested elements, attributes, entities and character
// references, a comment, a CDATA section, coded texts and attribute values.
void record(std::string &out, Rng &rng, int index, TextMaker text) {
    const std::string id = num(index, 7);
    out += "\n    <Record id=\"r" + id + "\" type=\"" + (index % 3 ? "measure" : "event") +
           "\" status=\"active\" created=\"2026-12-22T10:" + num(index % 60, 2) + ":00\">";
    out += "\n      <Name>";
    text(out, rng, ("Pump station " + id).c_str());
    out += "</Name>\n      <Label lang=\"en\">";
    text(out, rng, "Nominal flow");
    out += "</Label>\n      <Description>";
    text(out, rng,
         ("Flow &amp; pressure &lt;nominal&gt; for line " + id +
          ", checked in &#233;t&#233; &#x2014; \"quoted\" and 'single'")
             .c_str());
    out += "</Description>\n      <!-- checked by operator " + num(index % 17) + " -->";
    out += "\n      <Values unit=\"bar\">";
    for (int v = 0; v < 4; ++v) {
        out += "<V i=\"" + num(v) + "\">";
        text(out, rng, (num(rng.below(1000)) + "." + num(rng.below(100), 2)).c_str());
        out += "</V>";
    }
    out += "<V i=\"4\"/></Values>";
    out += "\n      <Script><![CDATA[if (a < b && c > d) { run(\"" + id + "\"); }]]></Script>";
    out += "\n      <Options><Option key=\"k1\" value=\"";
    text(out, rng, "enabled");
    out += "\"/><Option key=\"k2\" value=\"no\"/></Options>";
    out += "\n    </Record>";
}

// Records until about `bytes` are appended; with a file, what is gathered
// is written out by the megabyte. The records sit right under their parent,
// as in the projects' data lists, so that a path three or four steps deep
// meets every record and its fields.
void records(std::string &out, Rng &rng, size_t bytes, FILE *file, TextMaker text) {
    size_t produced = 0;
    for (int index = 0; produced < bytes; ++index) {
        const size_t mark = out.size();
        record(out, rng, index, text);
        produced += out.size() - mark;
        if (file != nullptr && out.size() > (1u << 20)) {
            fwrite(out.data(), 1, out.size(), file);
            out.clear();
        }
    }
}

bool writeText(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

// Files of an earlier run are kept (the big ones take seconds to write)
// unless the generator has changed since.
const char kGeneratorVersion[] = "3\n";
bool g_regenerate = false;

bool upToDate(const std::string &path, size_t minimum) {
    struct stat st {};
    return !g_regenerate && stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= minimum;
}

// A project document of about `bytes`: its header, its settings and records
// until the size is reached. `makeText` makes its texts; `seed` gives each
// data file of a batch records of its own.
bool project(const std::string &path, size_t bytes, TextMaker makeText = text, uint64_t seed = 0) {
    if (upToDate(path, bytes)) return true;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    Rng rng;
    rng.state += seed;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Orvane benchmark project -->\n"
                      "<Project version=\"2.0\" name=\"Bench\">\n  ";
    header(out, 1);
    settings(out, rng, makeText);
    out += "\n  <Data>";
    records(out, rng, bytes > out.size() ? bytes - out.size() : 0, file, makeText);
    out += "\n  </Data>\n</Project>\n";
    // A write that failed on the way leaves the stream's error set.
    const bool written = fwrite(out.data(), 1, out.size(), file) == out.size() && ferror(file) == 0;
    return fclose(file) == 0 && written;
}

// Kind (T text, A attribute), path and value: the same updates for the
// library and for xmlstarlet, and as orvane modify reads them (--text
// PATH=VALUE, --attr PATH=VALUE). Every tenth record changes an attribute.
bool modifications(const std::string &dir, int count) {
    std::string records, commandRecords;
    for (int i = 0; i < count; ++i) {
        const int g = count <= kGroups * 10 ? i / 10 : i / kParams;
        const int p = count <= kGroups * 10 ? i % 10 : i % kParams;
        const std::string element = "Project/Settings/Group_" + num(g, 3) + "/Param_" + num(p, 3);
        if (i % 10 == 9) {
            records += "A\t" + element + "/unit\tcm" + num(i) + "\n";
            commandRecords += "--attr " + element + "/unit=cm" + num(i) + "\n";
        } else {
            records += "T\t" + element + "\t" + num(5000 + i) + "\n";
            commandRecords += "--text " + element + "=" + num(5000 + i) + "\n";
        }
    }
    return writeText(dir + "/mods_" + num(count) + ".txt", records) &&
           writeText(dir + "/mods_" + num(count) + ".records", commandRecords);
}

// ---- the dictionaries and the peers' catalogue ------------------------------------

// The texts of the units, as the lexicon's author wrote them: a word of a
// small list and the unit's number.
const char *const kFrenchTexts[] = {"Chaise table", "Teck jardin",    "Banc pliant", "Parasol droit",
                                    "Coussin lin",  "Fauteuil osier", "Table basse", "Lampe laiton"};
const char *const kGermanTexts[] = {"Gartentisch",  "Teakstuhl",  "Klappbank",  "Sonnenschirm",
                                    "Leinenkissen", "Korbsessel", "Couchtisch", "Messinglampe"};

std::string unitText(const char *language, int unit) {
    const char *const *texts = strcmp(language, "de") == 0 ? kGermanTexts : kFrenchTexts;
    return std::string(texts[unit % 8]) + " " + num(unit);
}

// An XLIFF dictionary of units P0 .. P<units - 1>: 1.2 (trans-unit in a
// body) or 2.0 (unit and segment), for the target language given.
std::string xliff(bool version2, int units, const char *language) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (version2)
        out += std::string("<xliff version=\"2.0\" xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" srcLang=\"en\" "
                           "trgLang=\"") +
               language + "\">\n<file id=\"ui\">\n";
    else
        out += std::string("<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file "
                           "source-language=\"en\" target-language=\"") +
               language + "\" datatype=\"plaintext\" original=\"ui\"><body>\n";
    for (int i = 0; i < units; ++i) {
        const std::string id = num(i), source = "<source>Item " + id + "</source>",
                          target = "<target>" + unitText(language, i) + "</target>";
        if (version2) out += "<unit id=\"P" + id + "\"><segment>" + source + target + "</segment></unit>\n";
        else out += "<trans-unit id=\"P" + id + "\">" + source + target + "</trans-unit>\n";
    }
    return out + (version2 ? "</file>\n</xliff>\n" : "</body></file></xliff>\n");
}

// The translations of the command dictionary as a gettext catalogue: each
// coded text of command.xml is a code alone, so its message is the code and
// its translation the unit's text. msgfmt makes the .mo that itstool reads.
std::string catalogue(const char *language) {
    std::string out = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Language: " +
                      std::string(language) + "\\n\"\n";
    for (int i = 0; i < kCommandUnits; ++i)
        out += "\nmsgid \"@P" + num(i) + "\"\nmsgstr \"" + unitText(language, i) + "\"\n";
    return out;
}

// The ITS rules under which itstool translates what the library does: the
// elements whose text, and the attributes whose value, begin with a code.
const char kTranslationRules[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<its:rules xmlns:its=\"http://www.w3.org/2005/11/its\" version=\"2.0\">\n"
    "  <its:translateRule selector=\"//*\" translate=\"no\"/>\n"
    "  <its:translateRule selector=\"//*[starts-with(normalize-space(text()), '@')]\" translate=\"yes\"/>\n"
    "  <its:translateRule selector=\"//@*[starts-with(normalize-space(.), '@')]\" translate=\"yes\"/>\n"
    "</its:rules>\n";

std::string stylesheet(int format, bool padded) {
    Rng rng;
    rng.state += static_cast<uint64_t>(format);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                      "<xsl:output method=\"html\" encoding=\"UTF-8\"/>\n"
                      "<xsl:param name=\"mode\" select=\"'Client'\"/>\n<xsl:variable name=\"infos\">";
    header(out, format);
    out += "</xsl:variable>\n<xsl:template match=\"/\">\n<html><head><title>@P100 Report</title></head><body>\n"
           "<h1 title=\"@T101 Settings\">@P101 Settings</h1>\n"
           "<xsl:for-each select=\"/Project/Settings/*\">\n"
           "<h2><xsl:value-of select=\"name()\"/> <xsl:value-of select=\"@name\"/></h2>\n"
           "<table><tr><th>@P102 Parameter</th><th>@P103 Value</th><th>@P104 Unit</th></tr>\n"
           "<xsl:for-each select=\"*[position() &lt;= 5]\"><tr><td><xsl:value-of select=\"name()\"/></td>"
           "<td><xsl:value-of select=\".\"/></td><td><xsl:value-of select=\"@unit\"/></td></tr></xsl:for-each>\n"
           "</table>\n</xsl:for-each>\n<p>@P105 Records: <xsl:value-of select=\"count(//Record)\"/></p>\n";
    if (padded) {
        // Static report blocks, as real templates carry, with coded texts.
        for (int i = 0; i < 200; ++i) {
            out += "<div class=\"block" + num(i) + "\"><p>";
            text(out, rng, ("Static report paragraph " + num(i) + " of the template").c_str());
            out += "</p><span title=\"";
            text(out, rng, "hint");
            out += "\">" + num(i) + "</span></div>\n";
        }
    }
    out += "</body></html>\n</xsl:template>\n</xsl:stylesheet>\n";
    return out;
}

const char kIdentity[] =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template>\n</xsl:stylesheet>\n";

// Replaces `node` by an EncryptedData element (AES-128-CBC, key name
// CurrentKey) holding it.
bool encryptNode(xmlDocPtr doc, xmlNodePtr node) {
    xmlNodePtr tmpl =
        xmlSecTmplEncDataCreate(doc, xmlSecTransformAes128CbcId, nullptr, xmlSecTypeEncElement, nullptr, nullptr);
    if (tmpl == nullptr) return false;
    xmlNodePtr keyInfo = nullptr;
    bool ok = xmlSecTmplEncDataEnsureCipherValue(tmpl) != nullptr &&
              (keyInfo = xmlSecTmplEncDataEnsureKeyInfo(tmpl, nullptr)) != nullptr &&
              xmlSecTmplKeyInfoAddKeyName(keyInfo, BAD_CAST "CurrentKey") != nullptr;
    xmlSecEncCtxPtr ctx = ok ? xmlSecEncCtxCreate(nullptr) : nullptr;
    if (ctx != nullptr) {
        ctx->encKey = xmlSecKeyReadMemory(xmlSecKeyDataAesId, kKey, sizeof kKey);
        ok = ctx->encKey != nullptr && xmlSecKeySetName(ctx->encKey, BAD_CAST "CurrentKey") == 0 &&
             xmlSecEncCtxXmlEncrypt(ctx, tmpl, node) == 0;
        xmlSecEncCtxDestroy(ctx);
    } else {
        ok = false;
    }
    if (!ok) xmlFreeNode(tmpl);
    return ok;
}

// A project document with the given payload; every element named `target`
// is encrypted in place.
bool encrypted(const std::string &path, const std::string &payload, const char *target) {
    if (upToDate(path, 1)) return true;
    Rng rng;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"2.0\" name=\"Secret\">\n  ";
    header(xml, 1);
    xml += "\n  <Data>" + payload + "\n  </Data>\n</Project>\n";
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "enc.xml", nullptr, XML_PARSE_HUGE);
    if (doc == nullptr) return false;
    bool ok = true;
    for (xmlNodePtr node = xmlDocGetRootElement(doc); node != nullptr && ok;) {
        xmlNodePtr next = nullptr;
        if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST target)) {
            // go on after it: the encrypted element takes its place
            for (xmlNodePtr up = node; up != nullptr && next == nullptr; up = up->parent) next = up->next;
            ok = encryptNode(doc, node);
        } else if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
            next = node->children;
        } else {
            for (xmlNodePtr up = node; up != nullptr && next == nullptr; up = up->parent) next = up->next;
        }
        node = next;
    }
    ok = ok && xmlSaveFile(path.c_str(), doc) > 0;
    xmlFreeDoc(doc);
    return ok;
}

std::string secrets(int count) {
    Rng rng;
    std::string out;
    for (int i = 0; i < count; ++i) {
        record(out, rng, i, text);
        out += "\n    <Secret id=\"k" + num(i) + "\"><Login>user" + num(i) + "</Login><Password>";
        text(out, rng, ("pw-" + num(i * 7919)).c_str());
        out += "</Password></Secret>";
    }
    return out;
}

std::string payload(size_t bytes) {
    Rng rng;
    std::string inner;
    records(inner, rng, bytes, nullptr, text);
    return "\n  <Payload>" + inner + "\n  </Payload>";
}

}  // namespace

namespace bench {

int generateData(int argc, char **argv) {
    if (argc < 1) {
        fprintf(stderr, "usage: orvane_bench data DIR SIZE_MB...\n");
        return 2;
    }
    const std::string dir = argv[0];
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/Modeles").c_str(), 0755);
    const std::string stamp = dir + "/GENERATOR";
    {
        FILE *file = fopen(stamp.c_str(), "rb");
        char version[16] = {};
        g_regenerate = file == nullptr || fread(version, 1, sizeof version - 1, file) == 0 ||
                       strcmp(version, kGeneratorVersion) != 0;
        if (file != nullptr) fclose(file);
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const int size = atoi(argv[i]);
        if (size <= 0) {
            fprintf(stderr, "orvane_bench: bad size '%s'\n", argv[i]);
            return 2;
        }
        ok = project(dir + "/project_" + num(size) + ".xml", static_cast<size_t>(size) * 1000000u) && ok;
    }
    for (int count : {1, 1000, 10000}) ok = modifications(dir, count) && ok;
    for (int t = 0; t < bench::kTemplates; ++t)
        ok = writeText(dir + "/Modeles/bench_" + num(t + 1, 2) + ".xsl", stylesheet(t + 1, true)) && ok;
    ok = writeText(dir + "/project.xsl", stylesheet(1, false)) && ok;
    ok = writeText(dir + "/identity.xsl", kIdentity) && ok;
    ok = writeText(dir + "/bench.xlf", dictionary()) && ok;
    mkdir((dir + "/dictionaries").c_str(), 0755);
    for (int units : {bench::kLargeDictionary, kCommandUnits}) {
        const std::string stem = dir + "/dictionaries/fr_" + num(units);
        ok = writeText(stem + ".xlf", xliff(false, units, "fr")) && ok;
        ok = writeText(stem + "_v2.xlf", xliff(true, units, "fr")) && ok;
    }
    ok = writeText(dir + "/dictionaries/de_" + num(kCommandUnits) + "_v2.xlf", xliff(true, kCommandUnits, "de")) && ok;
    ok = project(dir + "/command.xml", 5000000u, codeAlone) && ok;
    ok = writeText(dir + "/command.fr.po", catalogue("fr")) && ok;
    ok = writeText(dir + "/command.its", kTranslationRules) && ok;
    mkdir((dir + "/batch").c_str(), 0755);
    for (int i = 1; i <= bench::kBatchFiles; ++i)
        ok = project(dir + "/batch/data_" + num(i, 2) + ".xml", 1000000u, codeAlone, static_cast<uint64_t>(i)) && ok;
    ok = writeText(dir + "/key.bin", std::string(reinterpret_cast<const char *>(kKey), sizeof kKey)) && ok;

    xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) {
        fprintf(stderr, "orvane_bench: xmlsec did not start\n");
        return 1;
    }
    ok = encrypted(dir + "/enc_1000.xml", secrets(1000), "Secret") && ok;
    ok = encrypted(dir + "/enc_10mb.xml", payload(10u * 1000u * 1000u), "Payload") && ok;
    xmlSecCryptoShutdown();
    xmlSecCryptoAppShutdown();
    xmlSecShutdown();
    xmlCleanupParser();
    if (ok) ok = writeText(stamp, kGeneratorVersion);
    else fprintf(stderr, "orvane_bench: could not write all of %s\n", dir.c_str());
    return ok ? 0 : 1;
}

}  // namespace bench
