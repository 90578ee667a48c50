// The measurements themselves, one a process. Floor kinds call libxml2,
// libxslt and xmlsec directly, as well as these libraries allow; lib_ kinds
// load libOrvane_lib.so from a staged installation with dlopen, as a host
// does, and call its exports; dico_ kinds load the translation companion
// alone, as the library loads it. Only the operation is timed: loading,
// starting the library and reading an input buffer happen before the clock
// starts. (serial runs commands in a row, for a row timed as one process.)
#include "Bench.h"

#include "stream/XmlOutput.h"
#include "xml/MarkupScan.h"

#include <orvane/Orvane_companions.h>
#include <orvane/Orvane_lib.h>

#include <libexslt/exslt.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

std::vector<Modification> readModifications(const std::string &path) {
    std::vector<Modification> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        records.push_back({line[0] == 'A', line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return records;
}

namespace {

double nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

void report(const char *metric, double ns) { printf("%s %.0f\n", metric, ns); }

// The time of one call, averaged over as many calls as fit in 0.2 s.
template <class F>
double perCallNs(F &&call) {
    double start = nowNs();
    call();
    const double one = std::max(nowNs() - start, 1.0);
    if (one > 5e7) return one;
    const long calls = std::min(100000L, std::max(1L, static_cast<long>(2e8 / one)));
    start = nowNs();
    for (long i = 0; i < calls; ++i) call();
    return (nowNs() - start) / static_cast<double>(calls);
}

std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const char *text(const xmlChar *bytes) { return reinterpret_cast<const char *>(bytes); }

void quietError(void *, const char *, ...) {}

// A dictionary's path as the library hands it to its translation companion:
// the folder, the name and the extension apart.
struct DictionaryPath {
    std::string root, name, extension;
    explicit DictionaryPath(const std::string &path) {
        const size_t slash = path.rfind('/');
        root = slash == std::string::npos ? "." : path.substr(0, slash);
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            extension = name.substr(dot + 1);
            name.erase(dot);
        }
    }
};

// ---- floors -------------------------------------------------------------------

// The attribute watch alone, over the bytes in memory in the pieces a
// parser reads (4000 bytes): its share of every parse the library makes.
int markupScan(const char *path) {
    const std::string bytes = readBytes(path);
    orvane::xml::MarkupScan scan;
    constexpr size_t kPiece = 4000;
    size_t passed = 0;
    const double start = nowNs();
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        passed += scan.scan(bytes.data() + at, std::min(kPiece, bytes.size() - at));
    report("time", nowNs() - start);
    return passed == bytes.size() && !scan.exceeded() ? 0 : 1;
}

int saxParse(const char *path) {
    xmlSAXHandler handler{};
    handler.warning = quietError;
    handler.error = quietError;
    handler.fatalError = quietError;
    const double start = nowNs();
    const int rc = xmlSAXUserParseFile(&handler, nullptr, path);
    report("time", nowNs() - start);
    return rc == 0 ? 0 : 1;
}

// The floor of the streaming rewrites: a SAX copy, untranslated, in the
// library's byte format. The bytes are written by the library's own writer,
// XmlOutput of the stream module (the one static module this program
// links): escapes, empty-element tags and CR LF line ends cannot drift from
// the library's, and linking it brings in the writer, the trace and the
// platform's text stream, none of the translation. What the floor cannot
// share is everything above the writer: the library's SAX callbacks and its
// writers gather each text and hand it, and every attribute value, to the
// translator on the way, which is the very work a floor must leave out. So
// the callbacks below are the floor's own, and do what the library's do but
// that: gather the text between two markup events and write it as it came.
struct Copy {
    XmlOutput output;
    std::string gathered;
    void flushText() {
        if (gathered.empty()) return;
        output.writeText(gathered.data(), gathered.size());
        gathered.clear();
    }
};
Copy *g_copy = nullptr;

void copyStartDocument(void *ctx) {
    xmlSAX2StartDocument(ctx);
    g_copy->output.writeDeclaration(text(static_cast<xmlParserCtxtPtr>(ctx)->version));
}
void copyInternalSubset(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
    xmlSAX2InternalSubset(ctx, name, publicId, systemId);
    g_copy->output.writeDoctype(text(name), publicId != nullptr ? text(publicId) : "", text(systemId), std::string());
}
xmlEntityPtr copyGetEntity(void *ctx, const xmlChar *name) {
    auto *parser = static_cast<xmlParserCtxtPtr>(ctx);
    xmlEntityPtr entity = parser->inSubset == 0 ? xmlGetPredefinedEntity(name) : nullptr;
    return entity != nullptr ? entity : xmlGetDocEntity(parser->myDoc, name);
}
void copyStart(void *, const xmlChar *name, const xmlChar **atts) {
    g_copy->flushText();
    g_copy->output.beginStartTag(text(name));
    for (int i = 0; atts != nullptr && atts[i] != nullptr; i += 2) {
        const char *value = atts[i + 1] != nullptr ? text(atts[i + 1]) : "";
        g_copy->output.writeAttribute(text(atts[i]), value, strlen(value));
    }
}
void copyEnd(void *, const xmlChar *name) {
    g_copy->flushText();
    g_copy->output.writeEndTag(text(name));
}
void copyCharacters(void *, const xmlChar *bytes, int length) {
    g_copy->gathered.append(text(bytes), static_cast<size_t>(length));
    g_copy->output.markOtherContent();
}
void copyComment(void *, const xmlChar *value) {
    g_copy->flushText();
    g_copy->output.writeComment(text(value));
}
void copyCData(void *, const xmlChar *bytes, int length) {
    g_copy->flushText();
    g_copy->output.writeCData(text(bytes), static_cast<size_t>(length));
}
void copyPI(void *, const xmlChar *target, const xmlChar *data) {
    g_copy->output.writeProcessingInstruction(text(target), text(data));
}

int saxCopy(const char *path, const char *output) {
    xmlSAXHandler handler{};
    handler.internalSubset = copyInternalSubset;
    handler.isStandalone = xmlSAX2IsStandalone;
    handler.hasInternalSubset = xmlSAX2HasInternalSubset;
    handler.hasExternalSubset = xmlSAX2HasExternalSubset;
    handler.resolveEntity = xmlSAX2ResolveEntity;
    handler.getEntity = copyGetEntity;
    handler.entityDecl = xmlSAX2EntityDecl;
    handler.setDocumentLocator = xmlSAX2SetDocumentLocator;
    handler.startDocument = copyStartDocument;
    handler.endDocument = xmlSAX2EndDocument;
    handler.startElement = copyStart;
    handler.endElement = copyEnd;
    handler.characters = copyCharacters;
    handler.comment = copyComment;
    handler.processingInstruction = copyPI;
    handler.cdataBlock = copyCData;
    handler.warning = quietError;
    handler.error = quietError;
    handler.fatalError = quietError;
    xmlSubstituteEntitiesDefault(1);
    const double start = nowNs();
    Copy copy;
    if (!copy.output.open(output)) return 1;
    g_copy = &copy;
    const int rc = xmlSAXUserParseFile(&handler, nullptr, path);
    g_copy = nullptr;
    copy.output.close();
    report("time", nowNs() - start);
    return rc == 0 ? 0 : 1;
}

int treeParse(const char *path) {
    const double start = nowNs();
    xmlDocPtr doc = xmlReadFile(path, nullptr, 0);
    report("time", nowNs() - start);
    xmlFreeDoc(doc);
    return doc != nullptr ? 0 : 1;
}

// Parse from memory, optionally transform, dump to memory, free.
int parseDump(const char *path, const char *stylesheet) {
    const std::string bytes = readBytes(path);
    exsltRegisterAll();
    const double start = nowNs();
    xsltStylesheetPtr xsl = stylesheet != nullptr ? xsltParseStylesheetFile(BAD_CAST stylesheet) : nullptr;
    // The plain memory parse: xmlReadMemory's default options intern small
    // texts in the dictionary, and freeing such a tree costs three times more.
    xmlDocPtr doc = xmlParseMemory(bytes.data(), static_cast<int>(bytes.size()));
    xmlDocPtr result = xsl != nullptr && doc != nullptr ? xsltApplyStylesheet(xsl, doc, nullptr) : nullptr;
    xmlChar *dump = nullptr;
    int size = 0;
    if (stylesheet == nullptr ? doc != nullptr : result != nullptr)
        xmlDocDumpMemory(stylesheet == nullptr ? doc : result, &dump, &size);
    // Freed in the order a host of the library frees them: the trees inside
    // the call, the dump afterwards. glibc defers merging the millions of
    // small blocks of a freed tree until the next large free, which the
    // dump is; freeing the dump first would leave that work off the clock.
    xmlFreeDoc(result);
    xmlFreeDoc(doc);
    if (xsl != nullptr) xsltFreeStylesheet(xsl);
    xmlFree(dump);
    report("time", nowNs() - start);
    return dump != nullptr ? 0 : 1;
}

int rawXPath(const char *path) {
    const double start = nowNs();
    xmlDocPtr doc = xmlReadFile(path, nullptr, 0);
    xmlXPathContextPtr ctx = doc != nullptr ? xmlXPathNewContext(doc) : nullptr;
    report("time", nowNs() - start);
    if (ctx == nullptr) return 1;
    for (const Read &read : kReads) {
        report(read.metric, perCallNs([&] {
                   xmlXPathObjectPtr obj = xmlXPathEvalExpression(BAD_CAST read.expression, ctx);
                   if (read.text) xmlFree(xmlXPathCastToString(obj));
                   else (void)xmlXPathCastToNumber(obj);
                   xmlXPathFreeObject(obj);
               }));
    }
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return 0;
}

// One parse, then every EncryptedData decrypted in one walk of the tree,
// each with its own context and key as the library does.
int decryptFloor(const char *path, const char *keyPath) {
    const std::string key = readBytes(keyPath);
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0) return 1;
    const double start = nowNs();
    xmlDocPtr doc = xmlReadFile(path, nullptr, XML_PARSE_HUGE);
    if (doc == nullptr) return 1;
    std::vector<xmlNodePtr> found;
    for (xmlNodePtr node = xmlDocGetRootElement(doc); node != nullptr;) {
        if (node->type == XML_ELEMENT_NODE && xmlSecCheckNodeName(node, xmlSecNodeEncryptedData, xmlSecEncNs)) {
            found.push_back(node);
        } else if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr) node = node->parent;
        if (node != nullptr) node = node->next;
    }
    bool ok = !found.empty();
    for (xmlNodePtr node : found) {
        xmlSecEncCtxPtr ctx = xmlSecEncCtxCreate(nullptr);
        ok = ctx != nullptr;
        if (ok) {
            ctx->encKey = xmlSecKeyReadMemory(xmlSecKeyDataAesId, reinterpret_cast<const xmlSecByte *>(key.data()),
                                              static_cast<xmlSecSize>(key.size()));
            ok = ctx->encKey != nullptr && xmlSecKeySetName(ctx->encKey, BAD_CAST "CurrentKey") == 0 &&
                 xmlSecEncCtxDecrypt(ctx, node) == 0 && ctx->result != nullptr;
            xmlSecEncCtxDestroy(ctx);
        }
        if (!ok) break;
    }
    report("time", nowNs() - start);
    xmlFreeDoc(doc);
    return ok ? 0 : 1;
}

// ---- the translation companion alone ------------------------------------------

// The functions of a translation companion, found with dlopen and dlsym as
// the library finds them.
struct Lexicon {
    ORVANE_TranslateBufferUTF8Fn *translate = nullptr;
    ORVANE_SetLanguageIDFn *setLanguage = nullptr;
    ORVANE_AddDicoMapExFn *addDictionary = nullptr;

    bool load(const char *path) {
        void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            fprintf(stderr, "bench: %s\n", dlerror());
            return false;
        }
        translate = reinterpret_cast<ORVANE_TranslateBufferUTF8Fn *>(dlsym(handle, ORVANE_TRANSLATE_BUFFER_UTF8_NAME));
        setLanguage = reinterpret_cast<ORVANE_SetLanguageIDFn *>(dlsym(handle, ORVANE_SET_LANGUAGE_ID_NAME));
        addDictionary = reinterpret_cast<ORVANE_AddDicoMapExFn *>(dlsym(handle, ORVANE_ADD_DICO_MAP_EX_NAME));
        if (translate == nullptr || setLanguage == nullptr || addDictionary == nullptr) {
            fprintf(stderr, "bench: %s lacks the translation functions\n", path);
            return false;
        }
        setLanguage("fr");
        return true;
    }
    bool add(const char *path) const {
        const DictionaryPath parts(path);
        if (addDictionary(parts.root.c_str(), parts.name.c_str(), parts.extension.c_str(), "", false) != 0) return true;
        fprintf(stderr, "bench: %s was refused\n", path);
        return false;
    }
};

// The load of one dictionary. Without one, the companion is only loaded:
// that child's peak memory is the baseline the dictionary's adds to.
int lexiconLoad(const char *companion, const char *dictionary) {
    Lexicon lexicon;
    if (!lexicon.load(companion)) return 1;
    if (dictionary == nullptr) return 0;
    const double start = nowNs();
    const bool added = lexicon.add(dictionary);
    report("time", nowNs() - start);
    return added ? 0 : 1;
}

// `count` codes drawn at random, translated one a call as the library asks
// them ("lookup": per code). The codes are those of `distinct` units spread
// evenly over the dictionary's `units` (all of them by default): a draw
// among all units of a large table reaches memory that no cache holds, a
// draw among 1,000 of them shows what the table's size alone costs.
int lexiconLookups(const char *companion, const char *dictionary, int units, int count, int distinct) {
    Lexicon lexicon;
    if (!lexicon.load(companion) || !lexicon.add(dictionary) || units <= 0 || count <= 0) return 1;
    if (distinct <= 0 || distinct > units) distinct = units;
    const unsigned step = static_cast<unsigned>(units / distinct);
    std::minstd_rand draw(12345);
    std::vector<std::string> codes;
    codes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        codes.push_back("@P" + std::to_string(draw() % static_cast<unsigned>(distinct) * step));
    std::vector<char> buffer(ORVANE_TRANSLATION_BUFFER_SIZE + 1);
    long found = 0;
    const double start = nowNs();
    for (const std::string &code : codes) {
        lexicon.translate(code.c_str(), buffer.data(), ORVANE_TRANSLATION_BUFFER_SIZE, 0);
        found += buffer[0] != '@';
    }
    const double ns = nowNs() - start;
    report("time", ns);
    report("lookup", ns / count);
    if (found != count) fprintf(stderr, "bench: %ld of %d codes found in %s\n", found, count, dictionary);
    return found == count ? 0 : 1;
}

// Commands separated by ";", one after the other as a shell runs them; the
// first that fails stops the rest. Its row times the whole as one process.
int serial(int argc, char **argv) {
    std::vector<char *> command;
    for (int i = 0; i <= argc; ++i) {
        if (i < argc && strcmp(argv[i], ";") != 0) {
            command.push_back(argv[i]);
            continue;
        }
        if (command.empty()) continue;
        command.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execvp(command[0], command.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "bench: %s failed\n", command[0]);
            return 1;
        }
        command.clear();
    }
    return 0;
}

// ---- library rows -----------------------------------------------------------

// The 32 exports of the loaded library.
struct Library {
#define ORVANE_EXPORT(name) decltype(&ORVANE_##name) name = nullptr;
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
};

// Loads the library, starts it and sets a language, as a host does first.
bool load(const std::string &install, Library &lib) {
    void *handle = dlopen((install + "/libOrvane_lib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "bench: %s\n", dlerror());
        return false;
    }
    std::string missing;
#define ORVANE_EXPORT(name)                                                                                            \
    lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, "ORVANE_" #name));                                   \
    if (lib.name == nullptr) missing += " ORVANE_" #name;
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
    if (!missing.empty()) {
        fprintf(stderr, "bench: missing exports:%s\n", missing.c_str());
        return false;
    }
    if (lib.Init() != 1) fprintf(stderr, "bench: ORVANE_Init answered 0\n");
    T_ErrorReport rapport{};
    if (lib.SetLanguage("fr", "fr", 0, &rapport) != 1)
        fprintf(stderr, "bench: ORVANE_SetLanguage failed (%d)\n", rapport.m_iCode);
    return true;
}

int timedFlag(const char *what, int answer, double start) {
    report("time", nowNs() - start);
    if (answer != 1) fprintf(stderr, "bench: %s answered %d\n", what, answer);
    return answer == 1 ? 0 : 1;
}

// With a dictionary folder, its bench.xlf is added first: the row then
// measures the installation's translation companion with a real dictionary.
int libParseAndTranslate(Library &lib, const char *input, const char *output, const char *dictionaries) {
    T_ErrorReport rapport{};
    if (dictionaries != nullptr && lib.AddDico(dictionaries, "bench", "xlf", "fr", &rapport) != 1) {
        fprintf(stderr, "bench: ORVANE_AddDico of %s/bench.xlf failed (%d)\n", dictionaries, rapport.m_iCode);
        return 1;
    }
    const double start = nowNs();
    return timedFlag("ORVANE_ParseAndTranslate", lib.ParseAndTranslate(input, output, &rapport), start);
}

int libModifications(Library &lib, const char *input, const char *output, const char *records) {
    // The host's array, built before the clock starts: the peak memory of
    // the row is the array and the library's own.
    const std::vector<Modification> read = readModifications(records);
    std::vector<T_Modification> mods;
    mods.reserve(read.size());
    for (const Modification &m : read) {
        T_Modification t{};
        m.path.copy(t.szPath, sizeof t.szPath - 1);
        m.value.copy(t.szValue, sizeof t.szValue - 1);
        t.cKind = m.attribute ? MODIFICATION_ATTRIBUTE : MODIFICATION_TEXT;
        mods.push_back(t);
    }
    const double start = nowNs();
    return timedFlag("ORVANE_FileModificationsEx",
                     lib.FileModificationsEx(input, output, static_cast<int>(mods.size()), mods.data(), 0), start);
}

// The opening ("open"), then every read of kReads on the held file.
int libXPath(Library &lib, const char *path) {
    const double start = nowNs();
    const int answer = lib.XPath_Open(path);
    report("open", nowNs() - start);
    if (timedFlag("ORVANE_XPath_Open", answer, start) != 0) return 1;
    bool ok = true;
    for (const Read &read : kReads) {
        int all = 1;
        char buffer[256];
        const double ns = perCallNs([&] {
            int value = 0;
            all &= read.text ? lib.XPath_GetStringEx(read.expression, buffer, sizeof buffer, 0)
                             : lib.XPath_GetIntEx(read.expression, &value);
        });
        if (all == 1) report(read.metric, ns);
        else fprintf(stderr, "bench: read of %s failed\n", read.expression);
        ok = ok && all == 1;
    }
    lib.XPath_Close();
    return ok ? 0 : 1;
}

int libGetInt(Library &lib, const char *path, const char *expression) {
    int value = 0;
    const double start = nowNs();
    return timedFlag("ORVANE_XPath_GetInt", lib.XPath_GetInt(path, expression, &value), start);
}

int libBuffer(Library &lib, const char *path, const char *stylesheet) {
    const std::string bytes = readBytes(path);
    char *buffer = nullptr;
    int size = 0;
    const double start = nowNs();
    const int answer = stylesheet != nullptr ? lib.ProjectBufferXML(bytes.c_str(), stylesheet, &buffer, &size)
                                             : lib.TranslateBufferXML(bytes.c_str(), &buffer, &size);
    lib.FreeBufferXML(&buffer);
    return timedFlag(stylesheet != nullptr ? "ORVANE_ProjectBufferXML" : "ORVANE_TranslateBufferXML", answer, start);
}

// The translations that the workflow opening must make: the source and the
// templates, each by ParseAndTranslate, into Work/ where the opening writes
// its own copies.
int libTranslationsOfOpening(Library &lib, const std::string &install, const char *source) {
    T_ErrorReport rapport{};
    const std::string work = install + "/Work/";
    const double start = nowNs();
    int answer = lib.ParseAndTranslate(source, (work + "pat_source.xml").c_str(), &rapport);
    for (int t = 1; t <= kTemplates; ++t) {
        char name[64];
        snprintf(name, sizeof name, "/Modeles/bench_%02d.xsl", t);
        answer &= lib.ParseAndTranslate((install + name).c_str(),
                                        (work + "pat_template_" + std::to_string(t) + ".xml").c_str(), &rapport);
    }
    return timedFlag("ORVANE_ParseAndTranslate of the source and templates", answer, start);
}

int libOpening(Library &lib, const char *source) {
    T_ErrorReport rapport{};
    if (lib.InitialisationXML(0, &rapport) != 1) {
        fprintf(stderr, "bench: ORVANE_InitialisationXML failed\n");
        return 1;
    }
    short formats[22] = {};
    const double start = nowNs();
    const int answer = lib.OuvertureTraductionXML(source, formats, &rapport);
    report("time", nowNs() - start);
    if (answer != 1) fprintf(stderr, "bench: ORVANE_OuvertureTraductionXML reported %d\n", rapport.m_iCode);
    // An opening that matched another number of templates measured another thing.
    if (answer == 1 && formats[1] != kTemplates)
        fprintf(stderr, "bench: %d formats listed, %d expected\n", formats[1], kTemplates);
    return answer == 1 && formats[1] == kTemplates ? 0 : 1;
}

// Two openings of the source with the translation cache on, in a cache
// folder of their own that starts empty: "first" translates and publishes
// every copy, "second" finds them all.
int libCachedOpenings(Library &lib, const std::string &install, const char *source) {
    std::string folder = install + "/bench-cache-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr) {
        fprintf(stderr, "bench: no cache folder can be made in %s\n", install.c_str());
        return 1;
    }
    setenv("ORVANE_TRANSLATION_CACHE", "1", 1);
    setenv("ORVANE_TRANSLATION_CACHE_DIR", folder.c_str(), 1);
    T_ErrorReport rapport{};
    int rc = lib.InitialisationXML(0, &rapport) == 1 ? 0 : 1;
    for (const char *metric : {"first", "second"}) {
        if (rc != 0) break;
        short formats[22] = {};
        const double start = nowNs();
        const int answer = lib.OuvertureTraductionXML(source, formats, &rapport);
        report(metric, nowNs() - start);
        if (answer != 1 || formats[1] != kTemplates) {
            fprintf(stderr, "bench: the %s cached opening answered %d with %d formats\n", metric, rapport.m_iCode,
                    formats[1]);
            rc = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return rc;
}

// What orvane formats asks of the library, as a small host does it: start
// and language (load), the dictionary, the catalogue and the opening. Its
// row times the whole process, as that of the command.
int libHostOpening(Library &lib, const char *source, const char *dictionary) {
    const DictionaryPath parts(dictionary);
    T_ErrorReport rapport{};
    if (lib.AddDico(parts.root.c_str(), parts.name.c_str(), parts.extension.c_str(), "", &rapport) != 1) {
        fprintf(stderr, "bench: ORVANE_AddDico of %s failed (%d)\n", dictionary, rapport.m_iCode);
        return 1;
    }
    return libOpening(lib, source);
}

int libDecrypt(Library &lib, const char *path, const char *keyPath) {
    const std::string key = readBytes(keyPath);
    const double start = nowNs();
    const int answer =
        lib.XPath_OpenEx(path, reinterpret_cast<const unsigned char *>(key.data()), static_cast<int>(key.size()));
    const int rc = timedFlag("ORVANE_XPath_OpenEx", answer, start);
    lib.XPath_Close();
    return rc;
}

}  // namespace

int runChild(int argc, char **argv) {
    const std::string kind = argc > 0 ? argv[0] : "";
    auto need = [&](int n) {
        if (argc < n + 1) fprintf(stderr, "bench: child %s needs %d arguments\n", kind.c_str(), n);
        return argc >= n + 1;
    };
    if (kind == "sax" && need(1)) return saxParse(argv[1]);
    if (kind == "copy" && need(2)) return saxCopy(argv[1], argv[2]);
    if (kind == "scan" && need(1)) return markupScan(argv[1]);
    if (kind == "tree" && need(1)) return treeParse(argv[1]);
    if (kind == "dump" && need(1)) return parseDump(argv[1], nullptr);
    if (kind == "xslt" && need(2)) return parseDump(argv[1], argv[2]);
    if (kind == "xpath" && need(1)) return rawXPath(argv[1]);
    if (kind == "decrypt" && need(2)) return decryptFloor(argv[1], argv[2]);
    if (kind == "dico_load" && need(1)) return lexiconLoad(argv[1], argc > 2 ? argv[2] : nullptr);
    if (kind == "dico_lookup" && need(4))
        return lexiconLookups(argv[1], argv[2], atoi(argv[3]), atoi(argv[4]), argc > 5 ? atoi(argv[5]) : 0);
    if (kind == "serial") return serial(argc - 1, argv + 1);
    // lib_KIND INSTALL ARG...
    if (kind.compare(0, 4, "lib_") != 0 || !need(2)) return 2;
    Library lib;
    if (!load(argv[1], lib)) return 1;
    if (kind == "lib_pat" && need(3)) return libParseAndTranslate(lib, argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
    if (kind == "lib_mods" && need(4)) return libModifications(lib, argv[2], argv[3], argv[4]);
    if (kind == "lib_xpath") return libXPath(lib, argv[2]);
    if (kind == "lib_getint" && need(3)) return libGetInt(lib, argv[2], argv[3]);
    if (kind == "lib_tbuf") return libBuffer(lib, argv[2], nullptr);
    if (kind == "lib_pbuf" && need(3)) return libBuffer(lib, argv[2], argv[3]);
    if (kind == "lib_patsum") return libTranslationsOfOpening(lib, argv[1], argv[2]);
    if (kind == "lib_wf") return libOpening(lib, argv[2]);
    if (kind == "lib_wf_cache") return libCachedOpenings(lib, argv[1], argv[2]);
    if (kind == "lib_host" && need(3)) return libHostOpening(lib, argv[2], argv[3]);
    if (kind == "lib_decrypt" && need(3)) return libDecrypt(lib, argv[2], argv[3]);
    return 2;
}

}  // namespace bench
