// The trace lines of the two streaming rewrites and their output: every
// outcome of a translated copy and of a modified one, in place or into an
// output, and the output's own warnings. The rows share one folder, which
// is also the module directory; the input and the output are made afresh
// for each row.
#include "frame/Paths.h"
#include "stream/FileModifications.h"
#include "stream/FileTranslation.h"
#include "stream/StreamFixtures.h"
#include "stream/XmlOutput.h"
#include "support/TraceTable.h"

#include <libxml/xmlerror.h>
#include <orvane/Orvane_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::test;

namespace {

// One large entity referenced many times: 200 MB of text from 0.1 MB.
std::string quadratic(bool withAttribute) {
    // The attribute form references the entity once more in the root's start tag, so expansion
    // begins before any content.
    std::string text =
        "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r" + (withAttribute ? " a=\"&big;\">" : ">");
    // The <b/> in the attribute form splits the content: no run of text is longer than two
    // entities, 200,000 characters. Without it the whole 200 MB is a single run, so the two forms
    // reach the limit on expansion by different ways.
    for (int i = 0; i < 1000; ++i) text += withAttribute ? "&big;<b/>&big;" : "&big;&big;";
    return text + "</r>";
}

TEST(StreamTraceLines, EachSituationTracesItsLines) {
    TempInstall install(TempInstall::foldersOnly());
    // This setting is not tied to the lifetime of install, so the end of the test has to replace
    // it.
    setModuleDirectory(install.libraryPath());
    const std::string in = install.file("in.xml"), out = install.file("out.xml");
    // The temporary beside the input of an in-place modification: a hidden file named after it.
    const std::string temporary = install.file(".in.xml.");
    // An empty input means that no file is written, which is how a row gets a missing input. The
    // two names are passed separately so that a row can give a null or an unusable path while the
    // input itself is sound.
    auto translate = [&](const std::string &input, const char *from, const char *to) {
        if (!input.empty()) writeFile(in, input);
        translateFile(from, to);
    };
    // The null output selects the modification in place. The records are taken by value because
    // the call wants a pointer to records that are not const.
    auto modifyInPlace = [&](const std::string &input, std::vector<T_Modification> records) {
        if (!input.empty()) writeFile(in, input);
        writeModifiedCopy(in.c_str(), nullptr, static_cast<int>(records.size()), records.data());
    };
    // The input is a pipe that serves a sound document to the check and a broken one to the copy.
    auto brokenAfterTheCheck = [&](const std::function<void()> &call) {
        // mkfifo fails if the name is taken, so this relies on the removal of the input between
        // rows.
        ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
        // The feeder needs its own thread: opening a pipe blocks until its other end is opened,
        // and that happens inside the call on this thread. The first document is for the check,
        // the second for the copy, whose wrong end tag gives the mismatch error.
        std::thread feeder([&] { feedPipe(in, {"<r></r>", "<r></x>"}); });
        call();
        feeder.join();
    };
    const std::string begin = traceLine("--- parse_and_translate ---\n");
    const std::string malFormed = traceLine("--- parse_and_translate XML_ERR_FICHIER_MAL_FORME ---\n");
    const std::string duration = traceLine("Translation duration: ");
    const std::string notWellFormed = traceLine("isFileWellFormed error '" + in + "' not well formed !");
    const std::string missingFolder = install.file("missing/out.xml");
    // The codes are built from libxml2's own constants, so the expected lines follow the library
    // in use and not a number copied here.
    const std::string stopped = traceLine("xmlSAXUserParseFile error '" + std::to_string(XML_ERR_USER_STOP) + "' !");
    const std::string mismatch =
        traceLine("xmlSAXUserParseFile error '" + std::to_string(XML_ERR_TAG_NAME_MISMATCH) + "' !");
    // An input reached through /proc/self/fd: its folder takes no new file.
    writeFile(install.file("held.xml"), "<r><a>old</a></r>");
    // The descriptor has to stay open until all rows have run, because the name built from it
    // below exists only as long as it does. Opening that name opens the file anew, so the
    // read-only mode here does not forbid writing through it.
    const int held = open(install.file("held.xml").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const std::string throughProc = "/proc/self/fd/" + std::to_string(held);
    // In each row the first list holds pieces that must be traced and the second those that must
    // not. The duration and the "ms - " ending are separate pieces because the time between them
    // varies. The rows that fail to create the output forbid the line about well-formedness, which
    // shows that the failure came from the output and not from the check. The oversized attribute
    // is one byte above ten million, just past the parser's limit.
    const std::vector<TraceRow> rows = {
        // ---- the translated copy
        {"translation: null input",
         [&] { translate("<r/>", nullptr, out.c_str()); },
         {begin, traceLine("--- parse_and_translate return XML_RETOUR_NOK ---\n")},
         {"Translation duration"}},
        {"translation: null output",
         [&] { translate("<r/>", in.c_str(), nullptr); },
         {begin, traceLine("--- parse_and_translate return XML_RETOUR_NOK ---\n")},
         {"Translation duration"}},
        {"translation: missing input",
         [&] { translate("", in.c_str(), out.c_str()); },
         {begin, notWellFormed, malFormed, duration, "ms - " + out}},
        {"translation: not well-formed",
         [&] { translate("<r><a></r>", in.c_str(), out.c_str()); },
         {begin, traceLine("errorSAXHandler:"), notWellFormed, malFormed, duration, "ms - " + out}},
        {"translation: undeclared entity",
         [&] { translate("<r>&u;</r>", in.c_str(), out.c_str()); },
         {traceLine("Entity 'u' not defined"), malFormed, duration}},
        {"translation: nesting deeper than the parser allows",
         [&] { translate(nested(300), in.c_str(), out.c_str()); },
         {notWellFormed, malFormed, duration}},
        {"translation: attribute value above the parser's limit",
         [&] { translate("<r a=\"" + std::string(10000001, 'v') + "\"/>", in.c_str(), out.c_str()); },
         {malFormed, duration}},
        {"translation: output directory missing",
         [&] { translate("<r/>", in.c_str(), missingFolder.c_str()); },
         {begin, traceLine("ERROR: fopen failed !"),
          traceLine("--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n"), duration, "ms - " + missingFolder},
         {"isFileWellFormed error"}},
        {"translation: output below a plain file",
         [&] { translate("<r/>", in.c_str(), (in + "/out.xml").c_str()); },
         {traceLine("ERROR: fopen failed !"), traceLine("--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n"),
          duration},
         {"isFileWellFormed error"}},
        {"translation: a system identifier holding a double quote",
         [&] { translate("<!DOCTYPE r SYSTEM 'a\"b'><r/>", in.c_str(), out.c_str()); },
         {begin, traceLine("--- parse_and_translate return XML_RETOUR_OK ---\n"),
          traceLine("--- parse_and_translate XML_RETOUR_OK ---\n"), duration, "ms - " + out},
         {"isFileWellFormed error"}},
        {"translation: success",
         [&] { translate("<r/>", in.c_str(), out.c_str()); },
         {begin, traceLine("--- parse_and_translate return XML_RETOUR_OK ---\n"),
          traceLine("--- parse_and_translate XML_RETOUR_OK ---\n"), duration, "ms - " + out}},
        {"translation: a relative input is named in full",
         [&] {
             // The relative names need the install folder as working directory. It is changed in a
             // child, so the rows that follow are not affected.
             writeFile(install.file("bad.xml"), "<r>");
             runInChild([] { translateFile("bad.xml", "copy.xml"); }, install.path());
         },
         {traceLine("isFileWellFormed error '" + install.file("bad.xml") + "' not well formed !")}},
        {"translation: a relative output is named as given",
         [&] {
             // Unlike the input of the row above, which is traced with its full path, the output
             // keeps the relative form that the caller gave.
             writeFile(install.file("good.xml"), "<r/>");
             runInChild([] { translateFile("good.xml", "copy.xml"); }, install.path());
         },
         {"ms - copy.xml"}},
        {"translation: a parse error after the check",
         [&] { brokenAfterTheCheck([&] { translateFile(in.c_str(), out.c_str()); }); },
         {traceLine("errorSAXHandler:"), mismatch, "ms - " + out},
         {"--- parse_and_translate return XML_RETOUR_OK", "isFileWellFormed error"}},
        {"translation: entity expansion far beyond the document",
         [&] { translate(quadratic(true), in.c_str(), out.c_str()); },
         {traceLine("parse error: entity expansion beyond the document's size, parse stopped"), stopped}},

        // ---- the modified copy
        {"modification: null input or records",
         [&] {
             // The same sound record serves the first call, so the null input is the only thing
             // wrong there. In the second call the count says 1 while the records are null, so the
             // count cannot be relied on by itself.
             T_Modification one = textRecord("r", "x");
             writeModifiedCopy(nullptr, nullptr, 1, &one);
             writeModifiedCopy("in.xml", nullptr, 1, nullptr);
         },
         {},
         {},
         true},
        {"modification in place: success",
         [&] { modifyInPlace("<r><a>old</a></r>", {textRecord("r/a", "new")}); },
         {duration, "ms - " + in}},
        {"modification in place: missing input",
         [&] { modifyInPlace("", {textRecord("r/a", "x")}); },
         {notWellFormed, traceLine("parse_and_modify error: '" + in + "' not well formed !"), "ms - " + in}},
        {"modification in place: not well-formed",
         [&] { modifyInPlace("<r><a></r>", {textRecord("r/a", "x")}); },
         {traceLine("errorSAXHandler:"), notWellFormed,
          traceLine("parse_and_modify error: '" + in + "' not well formed !")}},
        {"modification in place: undeclared entity",
         [&] { modifyInPlace("<r>&u;</r>", {textRecord("r/a", "x")}); },
         {traceLine("parse_and_modify error: '" + in + "' not well formed !")}},
        {"modification in place: entity expansion far beyond the document",
         [&] { modifyInPlace(quadratic(false), {textRecord("r/a", "x")}); },
         {traceLine("parse error: entity expansion beyond the document's size, parse stopped"), stopped, "ms - " + in}},
        // A created attribute with an empty name cannot be read back.
        {"modification in place: copy not well-formed",
         [&] { modifyInPlace("<r><a>old</a></r>", {attributeRecord("r/b/", "x", 1)}); },
         {traceLine("isFileWellFormed error '" + temporary), "' not well formed !",
          traceLine("parse_and_modify error: '" + temporary), "' not well formed !", "ms - " + in}},
        // No temporary can be made under /proc: the copy is written through the name to the file.
        {"modification in place: an input reached through a descriptor",
         [&] {
             // The path r/a exists in held.xml, so the row has a real change to write. This file
             // is not among those removed between rows.
             T_Modification record = textRecord("r/a", "x");
             writeModifiedCopy(throughProc.c_str(), nullptr, 1, &record);
         },
         {"ms - " + throughProc},
         {"ERROR: fopen failed !", "unable to open output file"}},
        {"modification in place: a parse error after the check",
         [&] {
             brokenAfterTheCheck([&] {
                 T_Modification record = textRecord("r", "x");
                 writeModifiedCopy(in.c_str(), nullptr, 1, &record);
             });
         },
         {mismatch, "ms - " + in},
         {"isFileWellFormed error"}},

        // ---- the output
        {"output: opened again while open, then into a missing folder",
         [&] {
             // The second open comes while a.xml is still open and draws the warning; the third
             // names a folder that does not exist and draws the fopen error.
             XmlOutput writer;
             writer.open(install.file("a.xml"));
             writer.open(install.file("b.xml"));
             writer.open(install.file("missing/c.xml"));
             writer.close();
         },
         {traceLine("Warning: Need to close previous file on open request !"), traceLine("ERROR: fopen failed !")}},
    };
    // The removal keeps rows independent: a row for a missing input must not find the previous
    // one, and a pipe left under the same name would block the next plain write. Removing a name
    // that does not exist is not an error, so rows that create neither file need no special
    // handling.
    expectTraceRows(rows, [&] {
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    });
    // Closed only now, since the row that goes through /proc/self/fd needs it during the run.
    close(held);
    // Replaced before install goes out of scope, so that later tests in this process do not keep
    // its folder as their module directory.
    setModuleDirectory(std::string());
}

}  // namespace
