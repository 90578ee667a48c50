// translateFile: every code, the trace lines that come with it, and
// what is left on disk. Texts have no translation code here.
#include "frame/Trace.h"
#include "stream/FileTranslation.h"
#include "stream/StreamFixtures.h"

#include <libxml/xmlerror.h>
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

std::string line(const std::string &text) { return "\nXML: " + text; }

struct Outcome {
    int code;
    std::string trace;
};

Outcome run(const char *input, const char *output) {
    g_iDebug = 1;
    Outcome outcome;
    {
        StderrCapture capture;
        outcome.code = translateFile(input, output);
        outcome.trace = capture.text();
    }
    g_iDebug = 0;
    return outcome;
}

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

TEST(TranslateFailuresTest, CodesTracesAndFilesOfEachOutcome) {
    TempDir dir;
    const std::string in = dir.file("in.xml"), out = dir.file("out.xml");
    const std::string begin = line("--- parse_and_translate ---\n");
    const std::string malFormed = line("--- parse_and_translate XML_ERR_FICHIER_MAL_FORME ---\n");
    const std::string duration = "ms - " + out;
    struct Case {
        const char *name;
        std::string input;  // written to in.xml unless empty
        bool nullInput, nullOutput;
        std::string output;  // the output path
        int code;
        std::vector<std::string> lines;
        bool copyExpected;
    } cases[] = {
        {"null input",
         "<r/>",
         true,
         false,
         out,
         XML_RETOUR_NOK,
         {begin, line("--- parse_and_translate return XML_RETOUR_NOK ---\n")},
         false},
        {"null output",
         "<r/>",
         false,
         true,
         out,
         XML_RETOUR_NOK,
         {begin, line("--- parse_and_translate return XML_RETOUR_NOK ---\n")},
         false},
        {"missing input",
         "",
         false,
         false,
         out,
         XML_ERR_FICHIER_MAL_FORME,
         {begin, line("isFileWellFormed error '" + in + "' not well formed !"), malFormed, duration},
         false},
        {"not well-formed",
         "<r><a></r>",
         false,
         false,
         out,
         XML_ERR_FICHIER_MAL_FORME,
         {begin, line("errorSAXHandler:"), line("isFileWellFormed error '" + in + "' not well formed !"), malFormed,
          duration},
         false},
        {"undeclared entity",
         "<r>&u;</r>",
         false,
         false,
         out,
         XML_ERR_FICHIER_MAL_FORME,
         {line("Entity 'u' not defined"), malFormed},
         false},
        {"nesting deeper than the parser allows",
         nested(300),
         false,
         false,
         out,
         XML_ERR_FICHIER_MAL_FORME,
         {line("isFileWellFormed error '" + in + "' not well formed !"), malFormed},
         false},
        {"attribute value above the parser's limit",
         "<r a=\"" + std::string(10000001, 'v') + "\"/>",
         false,
         false,
         out,
         XML_ERR_FICHIER_MAL_FORME,
         {malFormed},
         false},
        {"output directory missing",
         "<r/>",
         false,
         false,
         dir.file("missing/out.xml"),
         XML_ERR_CREATION_FICHIER_CIBLE,
         {begin, line("ERROR: fopen failed !"), line("--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n"),
          "ms - " + dir.file("missing/out.xml")},
         false},
        {"output below a plain file",
         "<r/>",
         false,
         false,
         in + "/out.xml",
         XML_ERR_CREATION_FICHIER_CIBLE,
         {line("ERROR: fopen failed !"), line("--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n")},
         false},
        {"copy not well-formed",
         "<!DOCTYPE r SYSTEM 'a\"b'><r/>",
         false,
         false,
         out,
         XML_ERR_FICHIER_TRADUIT_MAL_FORME,
         {begin, line("--- parse_and_translate return XML_RETOUR_OK ---\n"),
          line("isFileWellFormed error '" + out + "' not well formed !"),
          line("--- parse_and_translate XML_ERR_FICHIER_TRADUIT_MAL_FORME ---\n"), duration},
         true},
        {"success",
         "<r/>",
         false,
         false,
         out,
         XML_RETOUR_OK,
         {begin, line("--- parse_and_translate return XML_RETOUR_OK ---\n"),
          line("--- parse_and_translate XML_RETOUR_OK ---\n"), line("Translation duration: "), duration},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(in);
        std::filesystem::remove(out);
        if (!c.input.empty()) writeFile(in, c.input);
        Outcome outcome = run(c.nullInput ? nullptr : in.c_str(), c.nullOutput ? nullptr : c.output.c_str());
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_TRUE(containsInOrder(outcome.trace, c.lines));
        bool early = c.nullInput || c.nullOutput;
        EXPECT_EQ(outcome.trace.find("Translation duration") != std::string::npos, !early);
        if (c.code == XML_ERR_CREATION_FICHIER_CIBLE) {
            EXPECT_EQ(outcome.trace.find("isFileWellFormed error"), std::string::npos) << "the copy is not checked";
        }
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
            Outcome bad = run("bad.xml", "copy.xml");
            EXPECT_EQ(bad.code, XML_ERR_FICHIER_MAL_FORME);
            EXPECT_TRUE(containsInOrder(
                bad.trace, {line("isFileWellFormed error '" + dir.file("bad.xml") + "' not well formed !")}));
            Outcome good = run("good.xml", "copy.xml");
            EXPECT_EQ(good.code, XML_RETOUR_OK);
            EXPECT_TRUE(containsInOrder(good.trace, {"ms - copy.xml"}));
            EXPECT_TRUE(exists(dir.file("copy.xml")));
        },
        dir.path());
}

// A parse that fails after the check passed: the input is a pipe that
// serves a sound document to the check and a broken one to the copy.
TEST(TranslateFailuresTest, ParseErrorAfterTheCheckGivesNok) {
    TempDir dir;
    const std::string pipe = dir.file("in.xml"), out = dir.file("out.xml");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread feeder([&] { feedPipe(pipe, {"<r></r>", "<r></x>"}); });
    Outcome outcome = run(pipe.c_str(), out.c_str());
    feeder.join();
    EXPECT_EQ(outcome.code, XML_RETOUR_NOK);
    EXPECT_TRUE(containsInOrder(
        outcome.trace,
        {line("errorSAXHandler:"),
         line("xmlSAXUserParseFile error '" + std::to_string(XML_ERR_TAG_NAME_MISMATCH) + "' !"), "ms - " + out}));
    EXPECT_EQ(outcome.trace.find("--- parse_and_translate return XML_RETOUR_OK"), std::string::npos);
    EXPECT_EQ(outcome.trace.find("isFileWellFormed error"), std::string::npos) << "a failed copy is not checked";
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
    Outcome outcome = run(in.c_str(), out.c_str());
    EXPECT_EQ(outcome.code, XML_RETOUR_NOK);
    EXPECT_TRUE(containsInOrder(outcome.trace,
                                {line("parse error: entity expansion beyond the document's size, parse stopped"),
                                 line("xmlSAXUserParseFile error '" + std::to_string(XML_ERR_USER_STOP) + "' !")}));
    std::uintmax_t size = std::filesystem::file_size(out);
    EXPECT_LT(size, 40u << 20) << "the partial copy stays small";

    writeFile(in, document(1000, 1000));  // 2 MB of text
    EXPECT_EQ(translateFile(in.c_str(), out.c_str()), XML_RETOUR_OK);
    std::string expected = declaration() + "<!DOCTYPE r >\r\n<r a=\"" + std::string(1000, 'x') + "\">";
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
        {"copy not well-formed", "<!DOCTYPE r SYSTEM 'a\"b'><r/>", in, XML_ERR_FICHIER_TRADUIT_MAL_FORME,
         "<!DOCTYPE r SYSTEM 'a\"b'><r/>"},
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
