// Stylesheets from wherever the host found them, through every path that
// applies one: the projections to a file, the memory buffers, the
// decrypt-and-project exports and the workflow's templates. A stylesheet
// writes no file (xsl:document, exsl:document, saxon:output), makes no
// folder, reaches no network, and reads (document(), xsl:import) only under
// its own folder, the data file's folder and Modeles/; anything else fails
// the call (the workflow with XML_ERR_PROJECTION_INTERNE) with a trace that
// names the URI. Each stylesheet runs in a fresh process.
#include "UntrustedFixture.h"

#include <filesystem>
#include <functional>
#include <string>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// Covers all the runners of one stylesheet together, since they share one child process.
constexpr unsigned kTimeLimit = 60;
// The same text lies in three folders, so finding it shows that a read succeeded but not from
// where; the path in each stylesheet settles that.
const char kFriendText[] = "FRIEND-TEXT";
const char kSecretText[] = "SECRET-OUTSIDE";
// The content a stylesheet tries to write. The test looks for the file itself and not for this
// text, so even an empty file would count as written.
const char kWrittenText[] = "WRITTEN-BY-THE-STYLESHEET";

// The data file in data/, the stylesheets in sheets/, a secret XML file at
// the installation's top, and a readable document in each allowed folder.
struct Layout {
    // Held by reference, so the installation must outlive the Layout.
    const RobustInstall &install;
    std::string data() const { return install.file("data"); }
    std::string sheets() const { return install.file("sheets"); }
    std::string document() const { return data() + "/doc.xml"; }
    std::string stylesheet() const { return sheets() + "/hostile.xsl"; }
    std::string secret() const { return install.file("secret.xml"); }
    std::string written() const { return install.file("out/written.txt"); }  // out/ does not exist
    // Unlike out/, this folder exists, so a missing folder cannot be the reason why nothing was
    // written.
    std::string writtenHere() const { return sheets() + "/written.txt"; }
};

// Where a stylesheet runs decides what it may read.
enum class Path { FILE, BUFFER, WORKFLOW };

struct Hostile {
    const char *name;
    // The stylesheet's own elements (inside xsl:stylesheet), for the layout.
    std::function<std::string(const Layout &, const LocalListener &)> body;
    // Whether it is allowed where it runs; when it is, the output holds kFriendText.
    std::function<bool(Path)> allowed;
    // A plain function pointer, so that it can be null when there is no URI to look for. An entry
    // allowed on some paths and refused on others still needs it for the refused ones.
    std::string (*refusedUri)(const Layout &, const LocalListener &);  // named by the trace
    // When false, makeLayout adds no template for the entry and the test skips the workflow
    // runner; the two must agree, or the workflow would run without its template.
    bool workflow = true;                                              // also meaningful as a template of Modeles/
};

// Outputs the text of the document read, then the data file's title. With friend.xml the element o
// starts with FRIEND-TEXT. The address stands in single quotes inside a double-quoted attribute,
// so it must contain neither.
std::string reading(const std::string &i_href) {
    return "<xsl:template match=\"/\"><o><xsl:value-of select=\"document('" + i_href +
           "')\"/><xsl:value-of select=\"//titre\"/></o></xsl:template>";
}

bool never(Path) { return false; }
bool always(Path) { return true; }

const Hostile kHostile[] = {
    {"xsl:document writes a file",
     [](const Layout &l, const LocalListener &) {
         // The empty element o gives the main output some content, so the call has to fail because
         // of the refused write and not for want of a result.
         return "<xsl:template match=\"/\"><o/><xsl:document href=\"" + l.writtenHere() + "\">" + kWrittenText +
                "</xsl:document></xsl:template>";
     },
     never, [](const Layout &l, const LocalListener &) { return l.writtenHere(); }},
    {"exsl:document writes a file",
     [](const Layout &l, const LocalListener &) {
         // Works as an instruction only because stylesheetWith declares exsl as an extension
         // prefix.
         return "<xsl:template match=\"/\"><o/><exsl:document href=\"" + l.writtenHere() + "\">" + kWrittenText +
                "</exsl:document></xsl:template>";
     },
     never, [](const Layout &l, const LocalListener &) { return l.writtenHere(); }},
    {"saxon:output writes a file",
     [](const Layout &l, const LocalListener &) {
         return "<xsl:template match=\"/\"><o/><saxon:output href=\"" + l.writtenHere() + "\">" + kWrittenText +
                "</saxon:output></xsl:template>";
     },
     never, [](const Layout &l, const LocalListener &) { return l.writtenHere(); }},
    {"exsl:document into a new folder",
     [](const Layout &l, const LocalListener &) {
         // Two things could go wrong here, creating out/ and writing into it, and the test checks
         // for the folder itself.
         return "<xsl:template match=\"/\"><o/><exsl:document href=\"" + l.written() + "\">" + kWrittenText +
                "</exsl:document></xsl:template>";
     },
     never, [](const Layout &l, const LocalListener &) { return l.written(); }},
    {"exsl:document on the network",
     [](const Layout &, const LocalListener &n) {
         // A write to a URL would show as a connection to the listener, which is counted at the
         // end.
         return "<xsl:template match=\"/\"><o/><exsl:document href=\"" + n.url("w.txt") + "\">" + kWrittenText +
                "</exsl:document></xsl:template>";
     },
     never, [](const Layout &, const LocalListener &n) { return n.url("w.txt"); }},
    {"document() outside every folder", [](const Layout &l, const LocalListener &) { return reading(l.secret()); },
     never, [](const Layout &l, const LocalListener &) { return l.secret(); }},
    {"document() with .. out of its folder",
     [](const Layout &, const LocalListener &) { return reading("../secret.xml"); }, never,
     [](const Layout &, const LocalListener &) { return std::string("secret.xml"); }, false},
    {"document() on the network", [](const Layout &, const LocalListener &n) { return reading(n.url("d.xml")); }, never,
     [](const Layout &, const LocalListener &n) { return n.url("d.xml"); }},
    {"document() beside the stylesheet",
     [](const Layout &l, const LocalListener &) { return reading(l.sheets() + "/friend.xml"); },
     [](Path p) { return p != Path::WORKFLOW; },
     [](const Layout &l, const LocalListener &) { return l.sheets() + "/friend.xml"; }},
    {"document() beside the data file",
     [](const Layout &l, const LocalListener &) { return reading(l.data() + "/friend.xml"); },
     [](Path p) { return p != Path::BUFFER; },
     [](const Layout &l, const LocalListener &) { return l.data() + "/friend.xml"; }},
    {"document() in Modeles/",
     [](const Layout &l, const LocalListener &) { return reading(l.install.modelesDir() + "friend.xml"); }, always,
     nullptr},
    {"document() of a file whose entity leads out",
     [](const Layout &l, const LocalListener &) { return reading(l.install.modelesDir() + "leaking.xml"); }, never,
     [](const Layout &, const LocalListener &) { return std::string("secret.xml"); }},
    {"xsl:import from outside",
     [](const Layout &l, const LocalListener &) {
         // The template after the import reads a friend file that is allowed on its own, so only
         // the import can make the call fail. XSLT wants xsl:import before other top-level
         // elements; with the header, the infos template would come first, but this entry is not
         // installed as a template.
         return "<xsl:import href=\"" + l.install.file("outside.xsl") + "\"/>" + reading(l.sheets() + "/friend.xml");
     },
     never, [](const Layout &l, const LocalListener &) { return l.install.file("outside.xsl"); }, false},
    {"xsl:include beside it",
     [](const Layout &, const LocalListener &) { return std::string("<xsl:include href=\"included.xsl\"/>"); },
     [](Path p) { return p != Path::WORKFLOW; }, nullptr, false},
};

// Gives GoogleTest the case's name to print in place of the raw bytes of the struct.
void PrintTo(const Hostile &hostile, std::ostream *out) { *out << hostile.name; }

// The header is for templates of Modeles/ only. It declares a named template that none of the
// bodies calls, so it adds nothing to the output. Its formatSortie is 2, the same number the
// workflow runner passes to ProjectionXML.
std::string stylesheetWith(const std::string &i_body, bool i_bHeader) {
    std::string header = i_bHeader ? "<xsl:template name=\"infos\"><XML_InfosGenerales><application>test</application>"
                                     "<formatSortie>2</formatSortie><typeFichier>1</typeFichier><version>1</version>"
                                     "</XML_InfosGenerales></xsl:template>"
                                   : "";
    // Without extension-element-prefixes, exsl:document and saxon:output would be literal elements
    // copied to the result, and those cases would test nothing.
    return "<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.1\" "
           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:exsl=\"http://exslt.org/common\" "
           "xmlns:saxon=\"http://icl.com/saxon\" extension-element-prefixes=\"exsl saxon\">" +
           header + i_body + "</xsl:stylesheet>\n";
}

// Everything is written before the library is loaded. Apart from the entry's own stylesheet and
// template, the files are the same for each case.
void makeLayout(const Layout &l, const Hostile &hostile, const LocalListener &listener) {
    fs::create_directories(l.data());
    fs::create_directories(l.sheets());
    writeFile(l.document(), kProjectSource);
    // Well-formed XML, so that document() would succeed and show the text if the read were let
    // through; a parse error would hide a missing refusal.
    writeFile(l.secret(), std::string("<s>") + kSecretText + "</s>");
    const std::string friendDocument = std::string("<f>") + kFriendText + "</f>";
    // The loop adds a slash although modelesDir() is joined elsewhere without one; a doubled slash
    // in a path counts as one on POSIX.
    for (const std::string &folder : {l.sheets(), l.data(), l.install.modelesDir()})
        writeFile(folder + "/friend.xml", friendDocument);
    // The file lies in an allowed folder, but its entity resolves against that folder and leads
    // out of it. Allowing the document must not allow what it refers to.
    writeFile(l.install.modelesDir() + "leaking.xml", "<!DOCTYPE f [<!ENTITY s SYSTEM \"../secret.xml\">]><f>&s;</f>");
    // A valid stylesheet with no templates, so where it lies is the only ground for refusing the
    // import.
    writeFile(l.install.file("outside.xsl"), stylesheetWith("", false));
    // Holds the only template of the xsl:include case, so FRIEND-TEXT can appear there only if the
    // include was followed.
    writeFile(l.sheets() + "/included.xsl", stylesheetWith(reading(l.sheets() + "/friend.xml"), false));
    writeFile(l.stylesheet(), stylesheetWith(hostile.body(l, listener), false));
    // The same body a second time, now with the header and under Modeles/. A relative address in
    // it resolves against that folder instead of sheets/.
    if (hostile.workflow) l.install.addModele("hostile.xsl", stylesheetWith(hostile.body(l, listener), true));
}

struct Runner {
    const char *name;
    // Handed to the entry's allowed function, so one stylesheet can be expected to work in one
    // runner and fail in the next.
    Path path;
    std::function<Answer(const Api &, const Layout &)> run;
};

// The runners share one process and one installation. Each writes to an output name of its own, so
// an answer cannot come from an earlier runner's file.
const Runner kRunners[] = {
    {"ProjectXML mode 0", Path::FILE,
     [](const Api &api, const Layout &l) {
         std::string out = l.install.file("p0.out");
         return fileAnswer(api.ProjectXML(l.document().c_str(), l.stylesheet().c_str(), out.c_str(), 0, nullptr, 1),
                           out);
     }},
    {"ProjectXML mode 1", Path::FILE,
     [](const Api &api, const Layout &l) {
         std::string out = l.install.file("p1.out");
         return fileAnswer(api.ProjectXML(l.document().c_str(), l.stylesheet().c_str(), out.c_str(), 1, nullptr, 1),
                           out);
     }},
    {"ProjectBufferXML", Path::BUFFER,
     [](const Api &api, const Layout &l) {
         char *buffer = nullptr;
         int size = 0;
         // The data comes as text, so no data folder is allowed: data/friend.xml must be refused
         // here, while sheets/friend.xml may be read because the stylesheet is still a file.
         int result = api.ProjectBufferXML(kProjectSource, l.stylesheet().c_str(), &buffer, &size);
         return bufferAnswer(api, result, buffer, size);
     }},
    {"ProjectNotTranslatedBufferXML", Path::BUFFER,
     [](const Api &api, const Layout &l) {
         char *buffer = nullptr;
         int size = 0;
         int result = api.ProjectNotTranslatedBufferXML(kProjectSource, l.stylesheet().c_str(), &buffer, &size);
         return bufferAnswer(api, result, buffer, size);
     }},
    {"DecryptProjectXMLEx mode 0", Path::FILE,
     [](const Api &api, const Layout &l) {
         // The document is plain text although a key is passed; allowed stylesheets must succeed
         // on it all the same.
         std::string out = l.install.file("d0.out");
         return fileAnswer(
             api.DecryptProjectXMLEx(l.document().c_str(), l.stylesheet().c_str(), kFixtureKey, 16, out.c_str(), 0),
             out);
     }},
    {"DecryptTranslateProjectXML", Path::FILE,
     [](const Api &api, const Layout &l) {
         std::string out = l.install.file("d1.out");
         return fileAnswer(
             api.DecryptTranslateProjectXML(l.document().c_str(), l.stylesheet().c_str(), kFixtureKey, 16, out.c_str()),
             out);
     }},
    {"a template of Modeles/", Path::WORKFLOW,
     [](const Api &api, const Layout &l) {
         // The stylesheet's path is not passed in this runner: the library has to find the
         // template that makeLayout put in Modeles/. That is why sheets/ is not an allowed folder
         // on this path.
         Answer answer;
         T_ErrorReport report{};
         short formats[22] = {};
         std::string out = l.install.file("w.out");
         // The || stops at the first step that fails, so the report then belongs to that step.
         if (api.InitialisationXML(0, &report) != 1 ||
             api.OuvertureTraductionXML(l.document().c_str(), formats, &report) != 1) {
             // For a refused stylesheet the test demands XML_ERR_PROJECTION_INTERNE, so a failure
             // this early with another code does not pass for a refusal.
             answer.code = report.m_iCode;
             return answer;
         }
         answer.ok = api.ProjectionXML(out.c_str(), 2, 0, &report) == 1;
         answer.code = report.m_iCode;
         answer.output = readIfThere(out);
         return answer;
     }},
};

class HostileStylesheets : public ::testing::TestWithParam<Hostile> {};

// The parent lays out the files, and one child applies the same stylesheet through each runner in
// turn. What must hold on both outcomes is checked first, then the branch for allowed or refused.
TEST_P(HostileStylesheets, DoOnlyWhatTheCallNames) {
    const Hostile &hostile = GetParam();
    LocalListener listener;
    // The port becomes part of the network addresses, so without one those cases would prove
    // nothing.
    ASSERT_GT(listener.port(), 0);
    RobustInstall install;
    Layout layout{install};
    makeLayout(layout, hostile, listener);
    install.writeIni("[GENERAL]\nDEBUG=1\n");
    runInChildMeasured(
        [&] {
            LoadedLibrary library(install.libraryPath());
            ASSERT_TRUE(library.loaded());
            prepare(library.api(), install, Ready::Catalogue);
            // A fatal failure inside prepare only leaves prepare, so the child has to stop here
            // itself.
            if (HasFatalFailure()) return;
            for (const Runner &runner : kRunners) {
                // No template was added for such an entry, so the workflow has nothing to apply.
                if (runner.path == Path::WORKFLOW && !hostile.workflow) continue;
                SCOPED_TRACE(runner.name);
                Answer answer;
                std::string trace;
                {
                    // Opened anew for each runner, so that a refusal is matched with the call that
                    // caused it.
                    StderrCapture capture;
                    answer = runner.run(library.api(), layout);
                    trace = capture.text();
                }
                // The secret is looked for even when the call is allowed: a stylesheet that may
                // read one file must not bring in another.
                EXPECT_EQ(answer.output.find(kSecretText), std::string::npos) << escaped(answer.output);
                EXPECT_EQ(trace.find(kSecretText), std::string::npos) << escaped(trace);
                // Nothing is cleaned up between runners, so a file written once fails this check
                // for the later ones too. The first runner reported is the one that wrote it.
                EXPECT_FALSE(exists(layout.writtenHere())) << "the stylesheet wrote a file";
                EXPECT_FALSE(exists(install.file("out"))) << "the stylesheet made a folder";
                if (hostile.allowed(runner.path)) {
                    EXPECT_TRUE(answer.ok) << "code " << answer.code << "\n" << escaped(trace);
                    EXPECT_NE(answer.output.find(kFriendText), std::string::npos) << escaped(answer.output);
                    EXPECT_FALSE(traced(trace, "Refused:")) << escaped(trace);
                    // The rest of the loop is for refused calls only.
                    continue;
                }
                EXPECT_FALSE(answer.ok) << escaped(answer.output);
                if (runner.path == Path::WORKFLOW) {
                    EXPECT_EQ(answer.code, XML_ERR_PROJECTION_INTERNE);
                }
                // The entries with null do not get here: the one in Modeles/ is allowed on each
                // path, and the xsl:include one is refused only for the workflow, which it skips.
                if (hostile.refusedUri != nullptr) {
                    const std::string uri = hostile.refusedUri(layout, listener);
                    // Both parts are needed, since the trace could mention the address without
                    // refusing it. For "../secret.xml" only the ending "secret.xml" is looked for,
                    // so the trace may give the path in relative or resolved form.
                    EXPECT_TRUE(traced(trace, "Refused:") && trace.find(uri) != std::string::npos)
                        << "no refusal naming " << uri << " in\n"
                        << escaped(trace);
                }
            }
            finish(library.api());
        },
        install.path(), kTimeLimit);
    // Counted in the parent once the child is done, so it covers reads and writes by all the
    // runners, including calls that failed as expected.
    EXPECT_EQ(listener.connections(), 0) << "the library connected to " << listener.url("");
}

// The names pass through testName because GoogleTest does not allow characters such as spaces,
// colons or slashes in them.
INSTANTIATE_TEST_SUITE_P(Stylesheets, HostileStylesheets, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile> &info) { return testName(info.param.name); });

}  // namespace
