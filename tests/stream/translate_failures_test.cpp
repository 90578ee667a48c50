// translateFile: every code and what is left on disk. Texts have no
// translation code here.
#include "frame/Trace.h"
#include "stream/FileModifications.h"
#include "stream/FileTranslation.h"
#include "stream/StreamFixtures.h"
#include "translation/ManagerFixture.h"

#include <orvane/Orvane_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using namespace orvane::test;

namespace {

TEST(TranslateFailuresTest, CodesAndFilesOfEachOutcome) {
    TempDir dir;
    const std::string in = dir.file("in.xml"), out = dir.file("out.xml");
    struct Case {
        const char *name;
        std::string input;  // written to in.xml unless empty
        bool nullInput, nullOutput;
        std::string output;  // the output path
        int code;
        bool copyExpected;
    } cases[] = {
        {"null input", "<r/>", true, false, out, XML_RETOUR_NOK, false},
        {"null output", "<r/>", false, true, out, XML_RETOUR_NOK, false},
        {"missing input", "", false, false, out, XML_ERR_FICHIER_MAL_FORME, false},
        {"not well-formed", "<r><a></r>", false, false, out, XML_ERR_FICHIER_MAL_FORME, false},
        {"undeclared entity", "<r>&u;</r>", false, false, out, XML_ERR_FICHIER_MAL_FORME, false},
        {"nesting deeper than the parser allows", nested(300), false, false, out, XML_ERR_FICHIER_MAL_FORME, false},
        {"attribute value above the parser's limit", "<r a=\"" + std::string(10000001, 'v') + "\"/>", false, false, out,
         XML_ERR_FICHIER_MAL_FORME, false},
        {"output directory missing", "<r/>", false, false, dir.file("missing/out.xml"), XML_ERR_CREATION_FICHIER_CIBLE,
         false},
        {"output below a plain file", "<r/>", false, false, in + "/out.xml", XML_ERR_CREATION_FICHIER_CIBLE, false},
        {"a system identifier holding a double quote", "<!DOCTYPE r SYSTEM 'a\"b'><r/>", false, false, out,
         XML_RETOUR_OK, true},
        {"success", "<r/>", false, false, out, XML_RETOUR_OK, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
        if (!c.input.empty()) writeFile(in, c.input);
        EXPECT_EQ(translateFile(c.nullInput ? nullptr : in.c_str(), c.nullOutput ? nullptr : c.output.c_str()), c.code);
        EXPECT_EQ(exists(c.output), c.copyExpected);
        if (!c.input.empty() && c.input.size() < 1000) {
            EXPECT_EQ(readFile(in), c.input) << "the input is never changed";
        }
    }
}

TEST(TranslateFailuresTest, RelativeInputIsMadeAbsoluteAndRelativeOutputKept) {
    TempDir dir;
    writeFile(dir.file("bad.xml"), "<r>");
    writeFile(dir.file("good.xml"), "<r/>");
    EXPECT_IN_CHILD(
        [&] {
            EXPECT_EQ(translateFile("bad.xml", "copy.xml"), XML_ERR_FICHIER_MAL_FORME);
            EXPECT_FALSE(exists(dir.file("copy.xml")));
            EXPECT_EQ(translateFile("good.xml", "copy.xml"), XML_RETOUR_OK);
            EXPECT_TRUE(exists(dir.file("copy.xml")));
        },
        dir.path());
}

// The check reads the declarations and entities that the copy reads:
// parameter entities of the internal subset, external ones included, are
// checked like any other declaration, in the process's first parse too
// (which finds entity substitution still off), by both rewrites.
TEST(TranslateFailuresTest, TheCheckReadsTheSubsetAsTheCopyDoes) {
    const struct {
        const char *name;
        std::string input;
        int code;
        std::string content;  // the copy's root element
    } cases[] = {
        {"a parameter entity declared and used", "<!DOCTYPE r [<!ENTITY % d '<!ENTITY e \"D\">'> %d;]><r>&e;</r>",
         XML_RETOUR_OK, "<r>D</r>"},
        {"parameter entities that declare one another",
         "<!DOCTYPE r [<!ENTITY % a \"<!ENTITY &#37; b '<!ENTITY e &#38;#34;deep&#38;#34;>'>\"> %a; %b;]><r>&e;</r>",
         XML_RETOUR_OK, "<r>deep</r>"},
        {"an external parameter entity beside the document",
         "<!DOCTYPE r [<!ENTITY % ext SYSTEM 'decls.ent'> %ext;]><r>&fromFile;</r>", XML_RETOUR_OK,
         "<r>text from a file</r>"},
        {"a parameter entity that holds half a declaration", "<!DOCTYPE r [<!ENTITY % d '<!ENTITY e'> %d;]><r/>",
         XML_ERR_FICHIER_MAL_FORME, ""},
        {"an undeclared parameter entity", "<!DOCTYPE r [%none;]><r/>", XML_ERR_FICHIER_MAL_FORME, ""},
        {"an entity that a missing parameter entity would declare",
         "<!DOCTYPE r [<!ENTITY % m SYSTEM 'missing.ent'> %m;]><r>&u;</r>", XML_ERR_FICHIER_MAL_FORME, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("decls.ent"), "<!ENTITY fromFile 'text from a file'><!ATTLIST r d CDATA 'yes'>");
        writeFile(dir.file("in.xml"), c.input);
        const std::string in = dir.file("in.xml"), out = dir.file("out.xml");
        EXPECT_IN_CHILD([&] {
            EXPECT_EQ(translateFile(in.c_str(), out.c_str()), c.code);
            if (c.code == XML_RETOUR_OK) {
                std::string copy = readFile(out);
                EXPECT_EQ(copy.substr(copy.rfind("<r>")), c.content);
            }
        });
        EXPECT_IN_CHILD([&] {
            T_Modification none{};
            none.cKind = MODIFICATION_TEXT;
            EXPECT_EQ(writeModifiedCopy(in.c_str(), out.c_str(), 1, &none), c.code);
        });
    }
}

// No input makes the copy malformed any more; a translation library that
// answers bytes that are not UTF-8 does. Such a copy fails its check and is
// never put in place of the input.
TEST(TranslateFailuresTest, ATranslationThatSpoilsTheCopyIsNeverCommitted) {
    ManagerSandbox sandbox;
    const std::string in = sandbox.dir().file("in.xml"), out = sandbox.dir().file("out.xml");
    const std::string source = "<r>@P1</r>";
    sandbox.run([&] {
        ASSERT_TRUE(Translator::getInstance().loadFunctions());
        setenv("FAKE_ANSWER", "\xFF", 1);
        writeFile(in, source);
        std::string trace;
        {
            // The trace of this outcome is pinned here: no document makes a copy malformed.
            g_iDebug = 1;
            StderrCapture capture;
            EXPECT_EQ(translateFile(in.c_str(), out.c_str()), XML_ERR_FICHIER_TRADUIT_MAL_FORME);
            trace = capture.text();
            g_iDebug = 0;
        }
        EXPECT_TRUE(
            traceHolds(trace,
                       {traceLine("--- parse_and_translate return XML_RETOUR_OK ---\n"),
                        traceLine("isFileWellFormed error '" + out + "' not well formed !"),
                        traceLine("--- parse_and_translate XML_ERR_FICHIER_TRADUIT_MAL_FORME ---\n"), "ms - " + out},
                       {}, false));
        EXPECT_BYTES_EQ(declaration() + "<r>\xFF</r>", readFile(out)) << "the copy stays as written";

        EXPECT_EQ(translateFile(in.c_str(), in.c_str()), XML_ERR_FICHIER_TRADUIT_MAL_FORME);
        EXPECT_BYTES_EQ(source, readFile(in));
        std::size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(sandbox.dir().path()))
            files += entry.path().filename().string().rfind(".in.xml.", 0) == 0 ? 1 : 0;
        EXPECT_EQ(files, 0u) << "no temporary left beside the input";
    });
}

// A parse that fails after the check passed: the input is a pipe that
// serves a sound document to the check and a broken one to the copy.
TEST(TranslateFailuresTest, ParseErrorAfterTheCheckGivesNok) {
    TempDir dir;
    const std::string pipe = dir.file("in.xml"), out = dir.file("out.xml");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread feeder([&] { feedPipe(pipe, {"<r></r>", "<r></x>"}); });
    int code = translateFile(pipe.c_str(), out.c_str());
    feeder.join();
    EXPECT_EQ(code, XML_RETOUR_NOK);
    EXPECT_TRUE(exists(out)) << "the partial copy stays as written";
}

// A disk that fills up while the copy is written: cut after the root, the
// copy would still read as well-formed, yet lose what follows.
TEST(TranslateFailuresTest, ACopyNotWrittenWholeFails) {
    TempDir dir;
    const std::string in = dir.file("in.xml"), out = dir.file("out.xml");
    writeFile(in, "<r/><!--after-->");
    EXPECT_IN_CHILD([&] {
        int code = 0;
        withFileSizeLimit(declaration().size() + 4, [&] { code = translateFile(in.c_str(), out.c_str()); });
        EXPECT_EQ(code, XML_ERR_CREATION_FICHIER_CIBLE);
    });
}

// One large entity referenced many times: the copy would grow with the
// expansion. It is stopped once the texts handed over exceed the document
// read so far by a margin and a factor; modest expansion passes.
TEST(TranslateFailuresTest, EntityExpansionFarBeyondTheDocumentIsStopped) {
    TempDir dir;
    const std::string in = dir.file("in.xml"), out = dir.file("out.xml");
    auto document = [](std::size_t entity, int references) {
        std::string text = "<!DOCTYPE r [<!ENTITY big \"" + std::string(entity, 'x') + "\">]><r a=\"&big;\">";
        for (int i = 0; i < references; ++i) text += "&big;<b/>&big;";
        return text + "</r>";
    };
    writeFile(in, document(100000, 1000));  // 200 MB of text from 0.1 MB
    EXPECT_EQ(translateFile(in.c_str(), out.c_str()), XML_RETOUR_NOK);
    std::uintmax_t size = std::filesystem::file_size(out);
    EXPECT_LT(size, 40u << 20) << "the partial copy stays small";

    writeFile(in, document(1000, 1000));  // 2 MB of text
    EXPECT_EQ(translateFile(in.c_str(), out.c_str()), XML_RETOUR_OK);
    std::string expected = declaration() + "<!DOCTYPE r [\r\n<!ENTITY big \"" + std::string(1000, 'x') +
                           "\">\r\n]>\r\n<r a=\"" + std::string(1000, 'x') + "\">";
    for (int i = 0; i < 1000; ++i) expected += std::string(1000, 'x') + "<b/>" + std::string(1000, 'x');
    EXPECT_TRUE(readFile(out) == expected + "</r>");
}

// An output naming the input is written beside it and renamed into place,
// so the input is read whole and replaced only by a sound copy.
TEST(TranslateFailuresTest, OutputNamingTheInputIsReplacedOnlyBySoundCopy) {
    TempDir dir;
    const std::string in = dir.file("in.xml");
    std::filesystem::create_symlink(in, dir.file("link.xml"));
    struct Case {
        const char *name;
        std::string input, output;
        int code;
        std::string after;  // what the output path reads afterwards
    } cases[] = {
        {"same path", "<r>\n<a/></r>", in, XML_RETOUR_OK, declaration() + "<r>\r\n<a/></r>"},
        {"a system identifier holding a double quote", "<!DOCTYPE r SYSTEM 'a\"b'><r/>", in, XML_RETOUR_OK,
         declaration() + "<!DOCTYPE r SYSTEM 'a\"b' >\r\n<r/>"},
        // Written through the link: the file it names takes the copy, the link stays.
        {"a link to the input", "<r b=\"1\"></r>", dir.file("link.xml"), XML_RETOUR_OK, declaration() + "<r b=\"1\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(in, c.input);
        EXPECT_EQ(translateFile(in.c_str(), c.output.c_str()), c.code);
        EXPECT_BYTES_EQ(c.after, readFile(c.output));
        EXPECT_BYTES_EQ(c.after, readFile(in));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.xml")));
        std::size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 2u) << "no temporary file is left beside the output";
    }
}

}  // namespace

// A caller that has just read the whole input strictly may spare the first
// check: the copy, the answer and the trace are those of a checked run.
TEST(TranslateFailures, AnInputCheckedByTheCallerGivesTheSameCopyAndTrace) {
    TempDir dir;
    const std::string in = dir.file("in.xml");
    writeFile(in, "<r a=\"x&amp;y\">text<b/><!--c--></r>");
    auto run = [&](bool checked, const std::string &out) {
        g_iDebug = 1;
        StderrCapture capture;
        int code = translateFile(in.c_str(), out.c_str(), checked);
        g_iDebug = 0;
        std::string traced = capture.text();
        // The duration is the one line that may differ.
        traced = traced.substr(0, traced.find("Translation duration:"));
        return std::make_pair(code, traced);
    };
    run(false, dir.file("warm.xml"));  // the manager's first use traces its start
    auto checkedByUs = run(false, dir.file("a.xml"));
    auto checkedByCaller = run(true, dir.file("b.xml"));
    EXPECT_EQ(checkedByUs.first, XML_RETOUR_OK);
    EXPECT_EQ(checkedByCaller.first, XML_RETOUR_OK);
    EXPECT_EQ(checkedByUs.second, checkedByCaller.second);
    EXPECT_BYTES_EQ(readFile(dir.file("a.xml")), readFile(dir.file("b.xml")));
}
