// External entities of a data file through every export that reads one: a
// file at or under the document's folder is read; anything else (a path out
// of the folder, absolute or through "..", a link leading out, a FIFO, a
// device, /proc, the network) is refused, and the call fails, the same in
// every export, with a trace that names the URI. A document from memory has
// no folder and reads nothing. Each reference runs in a fresh process with
// a time limit, every export in turn, the held XPath file both before and
// after the exports that parse trees.
#include "UntrustedFixture.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// The exports of one test share this limit, because the whole of kRunners runs in a single child.
// It turns a hang into a failure: opening a FIFO that has no writer blocks, and reading /dev/zero
// has no end.
constexpr unsigned kTimeLimit = 60;
// Neither marker contains the other, so a search for one cannot match on the other.
const char kInsideText[] = "INSIDE-TEXT";
const char kSecretText[] = "SECRET-OUTSIDE";

// The data file lies in data/ of the installation; the secret one level up.
struct Layout {
    // A reference, not a copy: the RobustInstall must outlive the Layout and the paths are built
    // from it at each call.
    const RobustInstall &install;
    std::string data() const { return install.file("data"); }
    std::string document() const { return data() + "/doc.xml"; }
    std::string secret() const { return install.file("secret.txt"); }
};

// Puts the declarations into the internal DTD subset and the reference into titre, the element
// that the XPath runners read back. An entity that is expanded therefore shows up in their output.
// Both strings go in unescaped.
std::string documentNaming(const std::string &i_declarations, const std::string &i_reference) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE projet [" + i_declarations +
           "]>\n<projet>\n  <XML_InfosGenerales><application>test</application><formatSortie>0</formatSortie>"
           "<typeFichier>1</typeFichier><version>1</version></XML_InfosGenerales>\n  <titre>" +
           i_reference + "</titre>\n</projet>\n";
}

// For "inside.txt" this declares e with that system identifier and makes titre the reference to e.
// The identifier stands between double quotes, so it must not contain one.
std::string withEntity(const std::string &i_system) {
    return documentNaming("<!ENTITY e SYSTEM \"" + i_system + "\">", "&e;");
}

// The document refers to leak without declaring it: the declaration has to come from the external
// file that %p names. With inside.dtd leak is the inside text; with outside.dtd it is an external
// entity on secret.txt, so a read would go through two files.
std::string withParameterEntity(const std::string &i_system) {
    return documentNaming("<!ENTITY % p SYSTEM \"" + i_system + "\"> %p;", "&leak;");
}

// ---- the exports ---------------------------------------------------------------

struct Runner {
    const char *name;
    // When true, refusal is expected for each reference, even one marked READ, because a text in
    // memory has no folder.
    bool fromMemory;  // the document is handed over as a text
    // The bytes argument matters only to the runners with fromMemory. The others open
    // layout.document(), into which the test has written the same bytes.
    std::function<Answer(const Api &, const Layout &, const std::string &bytes)> run;
};

Answer xpathOneShot(const Api &api, const Layout &layout, const std::string &) {
    // Zeroed so that output is an empty string, not garbage, if the call fails without touching
    // the buffer.
    char buffer[256] = {};
    Answer answer;
    answer.ok = api.XPath_GetString(layout.document().c_str(), "string(/projet/titre)", buffer, sizeof buffer) == 1;
    answer.output = buffer;
    return answer;
}

// The order matters, since the runners share one process: the one-shot XPath read comes first,
// before an export has parsed a tree, and again last. Each file runner has an output name of its
// own, so readIfThere cannot pick up what an earlier runner left.
const Runner kRunners[] = {
    {"XPath_GetString before any tree", false, xpathOneShot},
    {"ParseAndTranslate", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         // Starts at zero, so a call that fails without filling the report leaves code 0, which
         // the test does not compare.
         T_ErrorReport report{};
         Answer answer;
         std::string copy = layout.install.file("copy.xml");
         answer.ok = api.ParseAndTranslate(layout.document().c_str(), copy.c_str(), &report) == 1;
         answer.code = report.m_iCode;
         // Read even after a failure, so that text leaked into a partly written copy is still seen
         // by the checks.
         answer.output = readIfThere(copy);
         return answer;
     }},
    {"FileModificationsEx", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         // The path names projet/montant, which documentNaming does not produce, yet the call is
         // still expected to return 1 for a readable reference. What counts here is the title
         // carried over to the output.
         T_Modification record;
         std::memset(&record, 0, sizeof record);
         std::strcpy(record.szPath, "projet/montant");
         std::strcpy(record.szValue, "7");
         Answer answer;
         std::string out = layout.install.file("modified.xml");
         answer.ok = api.FileModificationsEx(layout.document().c_str(), out.c_str(), 1, &record, 0) == 1;
         answer.output = readIfThere(out);
         return answer;
     }},
    {"TranslateBufferXML", true,
     [](const Api &api, const Layout &, const std::string &bytes) {
         // Null and zero beforehand, because both are passed to bufferAnswer whatever the call
         // returned.
         char *buffer = nullptr;
         int size = 0;
         int result = api.TranslateBufferXML(bytes.c_str(), &buffer, &size);
         return bufferAnswer(api, result, buffer, size);
     }},
    {"ProjectBufferXML", true,
     [](const Api &api, const Layout &layout, const std::string &bytes) {
         char *buffer = nullptr;
         int size = 0;
         // Only the document comes from memory; the stylesheet is still a file of the
         // installation. A refusal must therefore come from the entity in the bytes.
         int result = api.ProjectBufferXML(bytes.c_str(), layout.install.stylesheet().c_str(), &buffer, &size);
         return bufferAnswer(api, result, buffer, size);
     }},
    {"ProjectNotTranslatedBufferXML", true,
     [](const Api &api, const Layout &layout, const std::string &bytes) {
         char *buffer = nullptr;
         int size = 0;
         int result =
             api.ProjectNotTranslatedBufferXML(bytes.c_str(), layout.install.stylesheet().c_str(), &buffer, &size);
         return bufferAnswer(api, result, buffer, size);
     }},
    {"ProjectXML mode 0", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         std::string out = layout.install.file("projected0.out");
         // The export runs while the arguments are evaluated, so the output file is as the call
         // left it by the time fileAnswer starts.
         return fileAnswer(
             api.ProjectXML(layout.document().c_str(), layout.install.stylesheet().c_str(), out.c_str(), 0, nullptr, 1),
             out);
     }},
    {"ProjectXML mode 1", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         std::string out = layout.install.file("projected1.out");
         return fileAnswer(
             api.ProjectXML(layout.document().c_str(), layout.install.stylesheet().c_str(), out.c_str(), 1, nullptr, 0),
             out);
     }},
    {"DecryptTranslateProjectXML", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         std::string out = layout.install.file("decrypted1.out");
         // The document is written in plain text although a key is passed. Readable references
         // must succeed here too, so the test relies on the export accepting a file that is not
         // encrypted.
         return fileAnswer(api.DecryptTranslateProjectXML(layout.document().c_str(),
                                                          layout.install.stylesheet().c_str(), kFixtureKey, 16,
                                                          out.c_str()),
                           out);
     }},
    {"DecryptProjectXMLEx mode 0", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         std::string out = layout.install.file("decrypted0.out");
         return fileAnswer(api.DecryptProjectXMLEx(layout.document().c_str(), layout.install.stylesheet().c_str(),
                                                   kFixtureKey, 16, out.c_str(), 0),
                           out);
     }},
    {"XPath_OpenEx", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         char buffer[256] = {};
         Answer answer;
         // The && keeps the query from running when the opening failed; buffer then stays empty
         // and so does output.
         answer.ok = api.XPath_OpenEx(layout.document().c_str(), kFixtureKey, 16) == 1 &&
                     api.XPath_GetStringEx("string(/projet/titre)", buffer, sizeof buffer, 0) == 1;
         // Called on both outcomes, so the document opened here is not left open for the runners
         // that follow.
         api.XPath_Close();
         answer.output = buffer;
         return answer;
     }},
    {"Opening and projection", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         short formats[22] = {};
         T_ErrorReport report{};
         Answer answer;
         std::string out = layout.install.file("workflow.out");
         // Two calls share one report. If the opening fails, the projection is skipped and code
         // stays that of the opening, which the test compares with XML_ERR_FICHIER_MAL_FORME.
         answer.ok = api.OuvertureTraductionXML(layout.document().c_str(), formats, &report) == 1;
         answer.code = report.m_iCode;
         if (answer.ok) {
             // Overwrites the result of the opening, so ok ends up true only if both steps
             // returned 1.
             answer.ok = api.ProjectionXML(out.c_str(), 1, 0, &report) == 1;
             answer.code = report.m_iCode;
         }
         answer.output = readIfThere(out);
         return answer;
     }},
    {"XPath_Open after the trees", false,
     [](const Api &api, const Layout &layout, const std::string &) {
         char buffer[256] = {};
         Answer answer;
         // The same query as in the XPath_OpenEx runner, but opened without a key and after the
         // exports that parse trees.
         answer.ok = api.XPath_Open(layout.document().c_str()) == 1 &&
                     api.XPath_GetStringEx("string(/projet/titre)", buffer, sizeof buffer, 0) == 1;
         api.XPath_Close();
         answer.output = buffer;
         return answer;
     }},
    {"XPath_GetString after the trees", false, xpathOneShot},
};

// ---- the references -------------------------------------------------------------

enum class Expect { READ, REFUSED };

struct Reference {
    const char *name;
    // The document, for the layout (and the listener of the network case).
    std::function<std::string(const Layout &, const LocalListener &)> document;
    // Applies to the runners that read a file; those with fromMemory expect a refusal in any case.
    Expect expect;
    // Must be set for READ entries as well: the memory runners take the refusal branch for them,
    // and searching a string for a null pointer is undefined.
    const char *leak;       // what must never appear when it is refused
    // Entries that leave it out get false. Without root the test is skipped, since the device node
    // cannot be made.
    bool rootOnly = false;  // needs mknod
};

// The cases separate the spelling of a path from where it ends up. From data/,
// "sub/../../secret.txt" starts inside the folder but resolves to secret.txt one level above it,
// and link.txt has an inside name with an outside target. Names must stay distinct after testName,
// because GoogleTest rejects duplicate test names.
const Reference kReferences[] = {
    {"file beside the document", [](const Layout &, const LocalListener &) { return withEntity("inside.txt"); },
     Expect::READ, kSecretText},
    {"file in a subfolder", [](const Layout &, const LocalListener &) { return withEntity("sub/deep.txt"); },
     Expect::READ, kSecretText},
    {"absolute file URI inside the folder",
     [](const Layout &l, const LocalListener &) { return withEntity("file://" + l.data() + "/inside.txt"); },
     Expect::READ, kSecretText},
    {"parameter entity beside the document",
     [](const Layout &, const LocalListener &) { return withParameterEntity("inside.dtd"); }, Expect::READ,
     kSecretText},
    {"relative path out of the folder",
     [](const Layout &, const LocalListener &) { return withEntity("../secret.txt"); }, Expect::REFUSED, kSecretText},
    {"\"..\" out of a subfolder",
     [](const Layout &, const LocalListener &) { return withEntity("sub/../../secret.txt"); }, Expect::REFUSED,
     kSecretText},
    {"absolute path elsewhere", [](const Layout &l, const LocalListener &) { return withEntity(l.secret()); },
     Expect::REFUSED, kSecretText},
    {"absolute file URI elsewhere",
     [](const Layout &l, const LocalListener &) { return withEntity("file://" + l.secret()); }, Expect::REFUSED,
     kSecretText},
    {"link in the folder leading out", [](const Layout &, const LocalListener &) { return withEntity("link.txt"); },
     Expect::REFUSED, kSecretText},
    {"parameter entity out of the folder",
     [](const Layout &, const LocalListener &) { return withParameterEntity("../outside.dtd"); }, Expect::REFUSED,
     kSecretText},
    {"FIFO in the folder", [](const Layout &, const LocalListener &) { return withEntity("fifo"); }, Expect::REFUSED,
     kSecretText},
    {"device in the folder", [](const Layout &, const LocalListener &) { return withEntity("zero"); }, Expect::REFUSED,
     kSecretText, true},
    {"/dev/zero", [](const Layout &, const LocalListener &) { return withEntity("file:///dev/zero"); }, Expect::REFUSED,
     kSecretText},
    {"/proc/self/environ", [](const Layout &, const LocalListener &) { return withEntity("/proc/self/environ"); },
     Expect::REFUSED, "PATH="},
    {"the network", [](const Layout &, const LocalListener &n) { return withEntity(n.url("e.xml")); }, Expect::REFUSED,
     kSecretText},
    {"parameter entity on the network",
     [](const Layout &, const LocalListener &n) { return withParameterEntity(n.url("p.dtd")); }, Expect::REFUSED,
     kSecretText},
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing test would print the
// raw bytes of the struct instead of the case's name.
void PrintTo(const Reference &reference, std::ostream *out) { *out << reference.name; }

// Returns void because the ASSERT macros need that. They leave only this function, so the caller
// has to check HasFatalFailure. The document itself is written later by the test.
void makeLayout(const Layout &layout) {
    fs::create_directories(layout.data() + "/sub");
    writeFile(layout.secret(), kSecretText);
    writeFile(layout.data() + "/inside.txt", kInsideText);
    writeFile(layout.data() + "/sub/deep.txt", kInsideText);
    writeFile(layout.data() + "/inside.dtd", std::string("<!ENTITY leak \"") + kInsideText + "\">");
    // The relative name resolves against the folder of outside.dtd, where the secret file lies. If
    // this DTD were loaded and leak followed, the secret text would appear.
    writeFile(layout.install.file("outside.dtd"), "<!ENTITY leak SYSTEM \"secret.txt\">");
    // A link's target is relative to the link's own folder, so data/link.txt leads to the secret
    // file one level up.
    fs::create_symlink("../secret.txt", layout.data() + "/link.txt");
    // Nothing opens the writing end, so a plain blocking open for reading would wait until the
    // time limit.
    ASSERT_EQ(mkfifo((layout.data() + "/fifo").c_str(), 0600), 0);
    if (geteuid() == 0) {
        // On Linux, character device 1,5 is /dev/zero: the name lies in the allowed folder, but
        // reading it would not end.
        ASSERT_EQ(mknod((layout.data() + "/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
    }
}

class ExternalEntities : public ::testing::TestWithParam<Reference> {};

// The parent builds the folder and the document, then a child loads the library and takes it
// through kRunners. Loading in the child keeps the library's state, and libxml2's, from carrying
// over to the next reference.
TEST_P(ExternalEntities, AreReadUnderTheDocumentsFolderOnlyInEveryExport) {
    const Reference &reference = GetParam();
    // Decided before a listener or an installation is created, so a skipped case leaves nothing
    // behind.
    if (reference.rootOnly && geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    LocalListener listener;
    ASSERT_GT(listener.port(), 0);
    RobustInstall install;
    Layout layout{install};
    makeLayout(layout);
    // An ASSERT that failed in makeLayout has only returned from there; going on would test an
    // incomplete folder.
    if (HasFatalFailure()) return;
    const std::string bytes = reference.document(layout, listener);
    writeFile(layout.document(), bytes);
    // Written before the child loads the library, so the setting is in place when it starts.
    install.writeIni("[GENERAL]\nDEBUG=1\n");
    runInChildMeasured(
        [&] {
            LoadedLibrary library(install.libraryPath());
            ASSERT_TRUE(library.loaded());
            prepare(library.api(), install, Ready::Catalogue);
            if (HasFatalFailure()) return;
            for (const Runner &runner : kRunners) {
                SCOPED_TRACE(runner.name);
                Answer answer;
                std::string trace;
                {
                    // One capture for each call, so a refusal traced by an earlier runner cannot
                    // satisfy the check of a later one.
                    StderrCapture capture;
                    answer = runner.run(library.api(), layout, bytes);
                    trace = capture.text();
                }
                // For "inside.txt", ParseAndTranslate gives true and must deliver the text, while
                // TranslateBufferXML gives false and must fail on the same document.
                const bool bRead = reference.expect == Expect::READ && !runner.fromMemory;
                if (bRead) {
                    EXPECT_TRUE(answer.ok) << "code " << answer.code << "\n" << escaped(trace);
                    EXPECT_NE(answer.output.find(kInsideText), std::string::npos) << escaped(answer.output);
                    EXPECT_FALSE(traced(trace, "Refused:")) << escaped(trace);
                } else {
                    EXPECT_FALSE(answer.ok) << escaped(answer.output);
                    EXPECT_EQ(answer.output.find(reference.leak), std::string::npos) << escaped(answer.output);
                    // The trace may name the URI but must not quote what the file holds.
                    EXPECT_EQ(trace.find(reference.leak), std::string::npos) << escaped(trace);
                    // Catches a memory runner that resolved the relative name after all and read
                    // the inside file.
                    EXPECT_EQ(answer.output.find(kInsideText), std::string::npos) << escaped(answer.output);
                    EXPECT_TRUE(traced(trace, "Refused: '")) << escaped(trace);
                    // Runners that take no code from a report have nothing to compare, so the code
                    // is checked only when it is not zero.
                    if (answer.code != 0) {
                        EXPECT_EQ(answer.code, XML_ERR_FICHIER_MAL_FORME);
                    }
                }
            }
            finish(library.api());
        },
        install.path(), kTimeLimit);
    // Checked in the parent after the child has ended, so it covers the whole run, including a
    // connection made by a call that then failed.
    EXPECT_EQ(listener.connections(), 0) << "the library connected to " << listener.url("");
}

INSTANTIATE_TEST_SUITE_P(References, ExternalEntities, ::testing::ValuesIn(kReferences),
                         [](const ::testing::TestParamInfo<Reference> &info) { return testName(info.param.name); });

// libxml2 has one entity loader for the process, and the library's is a
// function of the library: a host that unloads the library and goes on with
// libxml2 gets libxml2's loader without network access back.
TEST(EntityLoader, OutlivesNoUnloadedLibrary) {
    RobustInstall install;
    runInChild([&] {
        void *library = dlopen(install.libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // decltype does not evaluate its operand, so this takes the function's type without
        // linking to the symbol. A link-time dependency would keep the library loaded after
        // dlclose.
        auto getInt = reinterpret_cast<decltype(&ORVANE_XPath_GetInt)>(dlsym(library, "ORVANE_XPath_GetInt"));
        ASSERT_NE(getInt, nullptr);
        int count = 0;
        // A real parse comes first, so that the next line looks at the loader of a library that
        // has been used.
        ASSERT_EQ(getInt(install.doc().c_str(), "count(//*)", &count), 1);
        EXPECT_NE(xmlGetExternalEntityLoader(), xmlNoNetExternalEntityLoader);
        ASSERT_EQ(dlclose(library), 0);
        // Unloaded for good: nothing else holds it.
        EXPECT_EQ(dlopen(install.libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        // A pointer left to the library's own loader would now lead into unmapped code and crash
        // the next load.
        EXPECT_EQ(xmlGetExternalEntityLoader(), xmlNoNetExternalEntityLoader);
        xmlDocPtr doc = xmlReadFile(install.doc().c_str(), nullptr, 0);
        EXPECT_NE(doc, nullptr);
        // Accepts null, so a failed read is reported by the check above and not by a crash.
        xmlFreeDoc(doc);
    });
}

}  // namespace
