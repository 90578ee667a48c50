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

std::string num(int value, int width = 0) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

void header(std::string &out, int format) {
    out += "<XML_InfosGenerales><application>Bench</application><formatSortie>" + num(format) +
           "</formatSortie><typeFichier>7</typeFichier><version>2.0</version></XML_InfosGenerales>";
}

void settings(std::string &out, Rng &rng) {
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
void record(std::string &out, Rng &rng, int index) {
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
void records(std::string &out, Rng &rng, size_t bytes, FILE *file) {
    size_t produced = 0;
    for (int index = 0; produced < bytes; ++index) {
        const size_t mark = out.size();
        record(out, rng, index);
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

bool project(const std::string &path, int megabytes) {
    const size_t bytes = static_cast<size_t>(megabytes) * 1000000u;
    if (upToDate(path, bytes)) return true;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    Rng rng;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Orvane benchmark project -->\n"
                      "<Project version=\"2.0\" name=\"Bench\">\n  ";
    header(out, 1);
    settings(out, rng);
    out += "\n  <Data>";
    records(out, rng, bytes > out.size() ? bytes - out.size() : 0, file);
    out += "\n  </Data>\n</Project>\n";
    // A write that failed on the way leaves the stream's error set.
    const bool written = fwrite(out.data(), 1, out.size(), file) == out.size() && ferror(file) == 0;
    return fclose(file) == 0 && written;
}

// Kind (T text, A attribute), path and value: the same updates for the
// library and for xmlstarlet. Every tenth record changes an attribute.
bool modifications(const std::string &path, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int g = count <= kGroups * 10 ? i / 10 : i / kParams;
        const int p = count <= kGroups * 10 ? i % 10 : i % kParams;
        const std::string element = "Project/Settings/Group_" + num(g, 3) + "/Param_" + num(p, 3);
        if (i % 10 == 9) out += "A\t" + element + "/unit\tcm" + num(i) + "\n";
        else out += "T\t" + element + "\t" + num(5000 + i) + "\n";
    }
    return writeText(path, out);
}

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
        record(out, rng, i);
        out += "\n    <Secret id=\"k" + num(i) + "\"><Login>user" + num(i) + "</Login><Password>";
        text(out, rng, ("pw-" + num(i * 7919)).c_str());
        out += "</Password></Secret>";
    }
    return out;
}

std::string payload(size_t bytes) {
    Rng rng;
    std::string inner;
    records(inner, rng, bytes, nullptr);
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
        ok = project(dir + "/project_" + num(size) + ".xml", size) && ok;
    }
    for (int count : {1, 1000, 10000}) ok = modifications(dir + "/mods_" + num(count) + ".txt", count) && ok;
    for (int t = 0; t < bench::kTemplates; ++t)
        ok = writeText(dir + "/Modeles/bench_" + num(t + 1, 2) + ".xsl", stylesheet(t + 1, true)) && ok;
    ok = writeText(dir + "/project.xsl", stylesheet(1, false)) && ok;
    ok = writeText(dir + "/identity.xsl", kIdentity) && ok;
    ok = writeText(dir + "/bench.xlf", dictionary()) && ok;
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
