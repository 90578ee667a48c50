// Soak: a host that loads the library once and calls every export family
// over and over on small documents, failures included (malformed files,
// wrong keys, sequence errors, null arguments), then reports its own memory
// (VmRSS, VmHWM) and open file descriptors at the start, along the way and
// at the end. Both must stay flat: a leak of a few bytes per call shows as
// a steady climb over 100,000 rounds.
//
//   orvane_soak [--rounds N] [--every K]
//
// It runs in a temporary installation of the staged library and companions
// of the build (or of ORVANE_SOAK_STAGE). A program of the reliability
// tests, not one of them: its own main, kept out of the support library.
#include "support/ReliabilitySupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace orvane::test;

// The numbers in here are what round checks: two ligne elements, so count(//ligne) is 2, and
// prices 12.5 and 3. The marks @P1 and @T2 pair with the ids P1 and T2 of kDictionary, so changing
// one side means changing the other.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<projet>\n"
    "  <XML_InfosGenerales><application>soak</application><formatSortie>0</formatSortie>"
    "<typeFichier>1</typeFichier><version>1</version></XML_InfosGenerales>\n"
    "  <titre lang=\"@P1\">@P1</titre><ligne prix=\"12.5\">caf\xc3\xa9</ligne><ligne prix=\"3\">@T2</ligne>\n"
    "</projet>\n";

// The default of mode is an XPath expression, hence the inner quotes: without them Client would
// select child elements of that name instead of being a string. @T2 stands in the stylesheet
// itself, so a projection has text to translate from here as well as from the document.
const char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:output method=\"html\" encoding=\"UTF-8\"/>\n"
    "  <xsl:param name=\"mode\" select=\"'Client'\"/>\n"
    "  <xsl:template name=\"infos\"><XML_InfosGenerales><application>soak</application>"
    "<formatSortie>1</formatSortie><typeFichier>1</typeFichier><version>1</version>"
    "</XML_InfosGenerales></xsl:template>\n"
    "  <xsl:template match=\"/\"><html><body><h1><xsl:value-of select=\"//titre\"/></h1>"
    "<p class=\"{$mode}\">@T2</p><xsl:for-each select=\"//ligne\"><p><xsl:value-of select=\".\"/></p>"
    "</xsl:for-each></body></html></xsl:template>\n"
    "</xsl:stylesheet>\n";

// Saved by main as fr.xlf, the name and extension that AddDico is given at startup.
const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file source-language=\"en\" "
    "target-language=\"fr\" datatype=\"plaintext\" original=\"soak\"><body>\n"
    "<trans-unit id=\"P1\"><source>Hello</source><target>Bonjour</target></trans-unit>\n"
    "<trans-unit id=\"T2\"><source>Line</source><target>Ligne</target></trans-unit>\n"
    "</body></file></xliff>\n";

// The inverse of kFixtureKey: the same length, not the key of kEncryptedProject.
const unsigned char kWrongKey[16] = {'f', 'e', 'd', 'c', 'b', 'a', '9', '8', '7', '6', '5', '4', '3', '2', '1', '0'};

// Finds a line such as "VmRSS:     5120 kB" and returns 5120: atol skips the blanks after the
// colon and stops before the unit. The answer is -1 when the file cannot be read or has no such
// field.
long statusField(const char *name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t length = std::strlen(name);
    // The colon has to follow the name directly, so a longer field that merely begins with the
    // same letters does not match.
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0 && line[length] == ':') return std::atol(line.c_str() + length + 1);
    return -1;
}

// With only the three standard streams open the folder lists four descriptors, the fourth being
// the one opendir holds, so the answer is 3. It is -1 when the folder cannot be opened.
int openDescriptors() {
    int count = 0;
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    // Leaves out the "." and ".." entries, which are not descriptors.
    while (dirent *entry = readdir(fds))
        if (entry->d_name[0] != '.') ++count;
    closedir(fds);
    return count - 1;  // the listing's own descriptor
}

void report(const char *when, long round, double seconds) {
    std::printf("%-22s round %7ld  VmRSS %7ld kB  VmHWM %7ld kB  fds %3d  %8.1f s\n", when, round, statusField("VmRSS"),
                statusField("VmHWM"), openDescriptors(), seconds);
    // Without the flush, lines sent to a pipe or a file would sit in the buffer during a long run,
    // and be lost if the process crashed.
    std::fflush(stdout);
}

// Counts the answers that differ from what the round expects, so a soak that
// stops doing its work does not pass for a flat one.
long g_surprises = 0;
// The increment sits behind !ok, so right answers cost nothing and wrong ones are all counted,
// while only the first 20 are printed; a fault that returns in every round cannot flood the
// output.
void expect(bool ok, const char *what) {
    if (!ok && g_surprises++ < 20) std::fprintf(stderr, "unexpected answer: %s\n", what);
}

// Filled once in main and only read by round. The file behind missing is never written, while out,
// modified and htmlOut are written again in each round, so the disk use stays level too.
struct Paths {
    std::string dir, dict, doc, malformed, missing, encrypted, xsl, out, modified, htmlOut;
};

// One round: every family, with its usual successes and failures.
void round(const Api &x, const Paths &p) {
    T_ErrorReport r;
    // Language and dictionaries.
    expect(x.SetLanguage("fr", "fr", 0, &r) == 1, "SetLanguage");
    expect(x.SetLanguage("", "fr", 0, &r) == 0, "SetLanguage empty");
    expect(x.SetBackupLanguages("en;de", &r) == 1, "SetBackupLanguages");
    // The folder holds only fr.xlf, so this name has to be refused.
    expect(x.AddDico(p.dict.c_str(), "missing", "xlf", "fr", &r) == 0, "AddDico missing");
    // Code page conversion.
    int length = 0;
    char converted[32];
    // A size of 0 asks for the needed length alone. The input is 4 bytes, and its last one, 0xE9,
    // takes two bytes in UTF-8, which makes 5.
    expect(x.Ansi_To_UTF8("caf\xe9", 4, converted, &length, 0) == 1 && length == 5, "Ansi_To_UTF8 size");
    expect(x.Ansi_To_UTF8("caf\xe9", 4, converted, &length, sizeof converted) == 1, "Ansi_To_UTF8");
    // Two bytes cannot hold the five that are needed, so this must fail.
    expect(x.Ansi_To_UTF8("caf\xe9", 4, converted, &length, 2) == 0, "Ansi_To_UTF8 small");
    // Streaming rewrite.
    expect(x.ParseAndTranslate(p.doc.c_str(), p.out.c_str(), &r) == 1, "ParseAndTranslate");
    expect(x.ParseAndTranslate(p.malformed.c_str(), p.out.c_str(), &r) == 0, "ParseAndTranslate malformed");
    expect(x.ParseAndTranslate(p.missing.c_str(), p.out.c_str(), &r) == 0, "ParseAndTranslate missing");
    // The source has no ajout element, so the second record sets its last argument,
    // createIfMissing, to 1; the first one changes the titre that is already there.
    T_Modification records[2] = {textRecord("projet/titre", "Nouveau titre \xe9"),
                                 attributeRecord("projet/ajout/id", "7", 1)};
    expect(x.FileModifications(p.doc.c_str(), p.modified.c_str(), 2, records) == 1, "FileModifications");
    // With a null output path the file written by the call before is itself rewritten, so these
    // two calls must keep their order.
    expect(x.FileModificationsEx(p.modified.c_str(), nullptr, 2, records, 1) == 1, "FileModifications in place");
    expect(x.FileModificationsEx(p.malformed.c_str(), p.modified.c_str(), 2, records, 0) == 0,
           "FileModifications malformed");
    // XPath.
    int value = 0;
    char text[64];
    int size = 0;
    expect(x.XPath_GetInt(p.doc.c_str(), "count(//ligne)", &value) == 1 && value == 2, "XPath_GetInt");
    expect(x.XPath_GetInt(p.malformed.c_str(), "1", &value) == 0, "XPath_GetInt malformed");
    // size is still 0 here, which makes this the size query. It is then set to the 64 bytes of
    // text before the call that fills the buffer.
    expect(x.XPath_GetStrings(p.doc.c_str(), "//ligne/@prix", ";", text, &size) == 1, "XPath_GetStrings size");
    size = sizeof text;
    expect(x.XPath_GetStrings(p.doc.c_str(), "//ligne/@prix", ";", text, &size) == 1, "XPath_GetStrings");
    expect(x.XPath_GetString(p.doc.c_str(), "//ligne", text, sizeof text) == 1, "XPath_GetString");
    // A predicate with no node test before it is not valid XPath, so the failure comes from the
    // expression and not from the document.
    expect(x.XPath_GetString(p.doc.c_str(), "//[", text, sizeof text) == 0, "XPath_GetString syntax");
    // The queries ending in Ex take no path: they work on the document opened last, so their order
    // among the openings matters.
    expect(x.XPath_Open(p.doc.c_str()) == 1, "XPath_Open");
    // The prices add up to 15.5, which is no integer, so only the return value is checked and not
    // the number.
    expect(x.XPath_GetIntEx("sum(//@prix)", &value) == 1, "XPath_GetIntEx");
    expect(x.XPath_GetStringEx("//titre", text, sizeof text, 1) == 1, "XPath_GetStringEx");
    expect(x.XPath_Open(p.malformed.c_str()) == 0, "XPath_Open malformed");
    // The expression "1" needs nothing from a document, so a refusal shows that the failed opening
    // left none open, not even the one opened before it.
    expect(x.XPath_GetIntEx("1", &value) == 0, "XPath_GetIntEx closed");
    expect(x.XPath_OpenEx(p.encrypted.c_str(), kFixtureKey, 16) == 1, "XPath_OpenEx");
    expect(x.XPath_GetIntEx("number(//montant)", &value) == 1 && value == 42, "XPath_GetIntEx keyed");
    // Same file and same key length as the successful opening above, so only the key bytes can
    // cause the refusal.
    expect(x.XPath_OpenEx(p.encrypted.c_str(), kWrongKey, 16) == 0, "XPath_OpenEx wrong key");
    x.XPath_Close();
    // Workflow, with its sequence errors.
    short formats[22];
    // ProjectionXML takes no document path and works on what this call opened, so the opening has
    // to come first.
    expect(x.OuvertureTraductionXML(p.doc.c_str(), formats, &r) == 1 && formats[1] == 1, "Ouverture");
    expect(x.ProjectionXML(p.htmlOut.c_str(), 1, 1, &r) == 1, "Projection");
    // The document is open at this point, which leaves the format number as the only reason to
    // refuse.
    expect(x.ProjectionXML(p.htmlOut.c_str(), 9, 0, &r) == 0, "Projection unknown format");
    expect(x.OuvertureTraductionXML(p.malformed.c_str(), formats, &r) == 0, "Ouverture malformed");
    // Format 1 was accepted three calls earlier; it must be refused now because the failed opening
    // replaced the good one.
    expect(x.ProjectionXML(p.htmlOut.c_str(), 1, 0, &r) == 0, "Projection after a failed opening");
    int type = 1;
    expect(x.OuvertureTraductionExXML(p.doc.c_str(), formats, "1", &type, &r) == 1, "OuvertureEx");
    // One-call operations.
    char *buffer = nullptr;
    // The library hands out the buffer and the caller gives it back through FreeBufferXML after
    // each success. A missing release here would look like a leak in the library.
    expect(x.TranslateBufferXML(kSource, &buffer, &length) == 1, "TranslateBufferXML");
    // The && fixes the order: the first call frees the buffer, and the second, on the same
    // variable, must answer 0 rather than free it twice.
    expect(x.FreeBufferXML(&buffer) == 1 && x.FreeBufferXML(&buffer) == 0, "FreeBufferXML");
    // Nothing is freed after an expected failure, so a buffer that the library left allocated
    // would show as growth.
    expect(x.TranslateBufferXML("<a><b></a>", &buffer, &length) == 0, "TranslateBufferXML malformed");
    expect(x.ProjectBufferXML(kSource, p.xsl.c_str(), &buffer, &length) == 1, "ProjectBufferXML");
    x.FreeBufferXML(&buffer);
    expect(x.ProjectNotTranslatedBufferXML(kSource, p.xsl.c_str(), &buffer, &length) == 1, "ProjectNotTranslated");
    x.FreeBufferXML(&buffer);
    expect(x.ProjectNotTranslatedBufferXML(kSource, p.missing.c_str(), &buffer, &length) == 0,
           "ProjectNotTranslated missing stylesheet");
    // Name and value in turn, closed by a null pointer. The value is an XPath expression, so the
    // string Expert carries its own quotes.
    const char *parameters[] = {"mode", "'Expert'", nullptr};
    expect(x.ProjectXML(p.doc.c_str(), p.xsl.c_str(), p.htmlOut.c_str(), 1, parameters, 1) == 1, "ProjectXML 1");
    expect(x.ProjectXML(p.doc.c_str(), p.xsl.c_str(), p.htmlOut.c_str(), 0, nullptr, 1) == 1, "ProjectXML 0");
    expect(x.ProjectXML(p.malformed.c_str(), p.xsl.c_str(), p.htmlOut.c_str(), 0, nullptr, 1) == 0,
           "ProjectXML malformed");
    // Decryption.
    expect(x.DecryptTranslateProjectXML(p.encrypted.c_str(), p.xsl.c_str(), kFixtureKey, 16, p.htmlOut.c_str()) == 1,
           "DecryptTranslateProjectXML");
    expect(x.DecryptTranslateProjectXMLEx(p.encrypted.c_str(), p.xsl.c_str(), kFixtureKey, 16, p.htmlOut.c_str(), 0) ==
               1,
           "DecryptTranslateProjectXMLEx");
    expect(x.DecryptProjectXML(p.encrypted.c_str(), p.xsl.c_str(), kWrongKey, 16, p.htmlOut.c_str()) == 0,
           "DecryptProjectXML wrong key");
    // The key bytes are right and only the length, 7 instead of 16, is wrong.
    expect(x.DecryptProjectXMLEx(p.encrypted.c_str(), p.xsl.c_str(), kFixtureKey, 7, p.htmlOut.c_str(), 1) == 0,
           "DecryptProjectXMLEx short key");
}

}  // namespace

// Exits with 2 for bad arguments, 1 when the setup fails or an answer was unexpected, 0 otherwise.
// Growth in memory or descriptors does not change the exit code: it is only printed, for the
// reader to judge.
int main(int argc, char **argv) {
    long rounds = 100000;
    long every = 0;
    // An option in last place without its value fails the i + 1 < argc test and ends in the usage
    // message like an unknown word.
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) rounds = std::atol(argv[++i]);
        else if (argument == "--every" && i + 1 < argc) every = std::atol(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--every K]\n", argv[0]);
            return 2;
        }
    }
    // The default gives ten progress lines: 100000 rounds report every 10000. Below 10 rounds the
    // division would give 0, and i % every would then divide by zero.
    if (every <= 0) every = rounds >= 10 ? rounds / 10 : 1;
    // The installation, removed at the end; its companions and library from
    // another build's staging folder when one is named.
    TempInstall install;
    // The constructor has already copied the libraries of the build; these replace them under the
    // same names.
    if (const char *stage = std::getenv("ORVANE_SOAK_STAGE"))
        for (const char *name : {"libOrvane_lib.so", "lexiconLib.so", "CharsetBridge.so"})
            install.addLibrary(std::string(stage) + "/" + name, name);
    Paths p;
    p.dir = install.path();
    p.dict = install.file("dict");
    p.doc = install.file("doc.xml");
    p.malformed = install.file("malformed.xml");
    p.missing = install.file("missing.xml");
    p.encrypted = install.file("enc.xml");
    p.xsl = install.modelesDir() + "modele.xsl";
    p.out = install.file("out.xml");
    p.modified = install.file("modified.xml");
    p.htmlOut = install.file("out.html");
    install.addModele("modele.xsl", kTemplate);
    // The folder must exist before fr.xlf is written, since writeFile does not create folders.
    if (mkdir(p.dict.c_str(), 0755) != 0) return 1;
    writeFile(p.dict + "/fr.xlf", kDictionary);
    writeFile(p.doc, kSource);
    writeFile(p.malformed, "<projet><titre>@P1</projet>");
    writeFile(p.encrypted, kEncryptedProject);
    // From here on relative names resolve inside the installation and not where the program was
    // launched.
    if (chdir(p.dir.c_str()) != 0) return 1;

    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    report("before loading", 0, 0);
    // Loaded by hand rather than through LoadedLibrary: the soak unloads the
    // library at the end and reports the process after that.
    void *library = dlopen(install.libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the library: %s\n", dlerror());
        return 1;
    }
    Api x{};
// Stops at the first export that is lacking, unlike LoadedLibrary, because round calls through
// these pointers without testing them.
#define ORVANE_EXPORT(name)                                                                                            \
    x.name = reinterpret_cast<decltype(x.name)>(dlsym(library, "ORVANE_" #name));                                      \
    if (x.name == nullptr) {                                                                                           \
        std::fprintf(stderr, "missing export ORVANE_%s\n", #name);                                                     \
        return 1;                                                                                                      \
    }
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT

    T_ErrorReport r;
    // Sequence errors before anything is started.
    short formats[22];
    // The answers of these two calls are ignored; what matters is that they run ahead of Init.
    x.ProjectionXML(p.htmlOut.c_str(), 1, 0, &r);
    x.OuvertureTraductionXML(p.doc.c_str(), formats, &r);
    // The || stops at the first step that fails, so the later ones never run on a library that is
    // only half started.
    if (x.Init() != 1 || x.AddDico(p.dict.c_str(), "fr", "xlf", "fr", &r) != 1 ||
        x.SetLanguage("fr", "fr", 0, &r) != 1 || x.InitialisationXML(0, &r) != 1) {
        std::fprintf(stderr, "the library did not start (code %d)\n", r.m_iCode);
        return 1;
    }
    report("after start", 0, elapsed());
    round(x, p);
    report("after the first round", 1, elapsed());
    // Measured after one complete round, so that what is allocated once on first use does not
    // count as growth.
    long firstRss = statusField("VmRSS");
    int firstFds = openDescriptors();
    for (long i = 2; i <= rounds; ++i) {
        round(x, p);
        // Now and then the whole catalogue is rebuilt and the libraries
        // stopped and started again, as a long-lived host does.
        if (i % 1000 == 0) {
            // Over the default 100,000 rounds this happens 100 times. The dictionary is not added
            // again, yet the rounds that follow expect the same answers.
            x.InitialisationXML(0, &r);
            x.Close();
            x.Init();
            x.InitEx();
        }
        if (i % every == 0) report("", i, elapsed());
    }
    // Taken before Close and dlclose, so that both ends of the comparison have the library loaded
    // and started.
    long lastRss = statusField("VmRSS");
    int lastFds = openDescriptors();
    report("end", rounds, elapsed());
    // Must come before dlclose, after which every pointer in x refers to unmapped code.
    x.Close();
    dlclose(library);
    report("after unloading", rounds, elapsed());
    std::printf("rounds %ld, %.0f rounds/s, VmRSS %+ld kB and fds %+d since the first round, %ld unexpected answers\n",
                rounds, rounds / elapsed(), lastRss - firstRss, lastFds - firstFds, g_surprises);
    // Leaves the installation before the destructor of install removes the folder.
    if (chdir("/") != 0) return 1;
    return g_surprises == 0 ? 0 : 1;
}
