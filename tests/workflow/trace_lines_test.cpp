// The trace lines of the workflow document: reading a header and its
// picture, validation, the translated copy that fails it, and the failures
// of a transformation. The module directory is a temporary installation; no
// translation library is loaded, so a translated copy is its work stem.
#include "frame/Paths.h"
#include "platform/Output.h"
#include "support/Deployment.h"
#include "support/TraceTable.h"
#include "workflow/WorkflowDocument.h"

#include <orvane/Orvane_lib.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace orvane::test;

namespace {

TEST(WorkflowTraceLines, EachSituationTracesItsLines) {
    TempInstall install(TempInstall::foldersOnly());
    // The module directory is process-wide and is derived from the library path given here. It has
    // to be set before the first document is made, and it is put back at the end of the test.
    setModuleDirectory(install.libraryPath());
    // Writes a file into the installation and returns its full path, so each file can be created
    // and named in one statement.
    auto write = [&](const std::string &name, const std::string &bytes) {
        writeFile(install.file(name), bytes);
        return install.file(name);
    };
    // The documents are given the address of this value. It is declared at the level of the test
    // because the rows use it long after the helpers below have returned.
    const int type = 1;
    // The DTD allows only item elements inside doc. The valid file follows that; the invalid one
    // holds "other" instead, so it still parses and fails at the validation step alone.
    const std::string dtd = write("doc.dtd", "<!ELEMENT doc (item*)>\n<!ELEMENT item (#PCDATA)>\n");
    const std::string valid = write("valid.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"" + dtd +
                                                     "\">\n<doc><item>x</item></doc>\n");
    const std::string invalid =
        write("invalid.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"" + dtd + "\">\n<doc><other/></doc>\n");
    const std::string emptySheet = write("ok.xsl", "<xsl:stylesheet version='1.0' "
                                                   "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>");
    const std::string textSheet = write("text.xsl", "<xsl:stylesheet version='1.0' "
                                                    "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                                    "<xsl:template match='/'>text</xsl:template></xsl:stylesheet>");
    // Well-formed XML whose root is not a stylesheet: it gets past the parser and is refused when
    // it is taken as a stylesheet.
    const std::string notASheet = write("doc.xsl", "<doc/>");
    const std::string source = write("s.xml", "<doc/>");
    // Goes into the template folder because the first row opens it by its bare name, together with
    // that folder.
    write("Modeles/logo.xsl", "<doc><XML_InfosGenerales><formatSortie>1</formatSortie><typeFichier>1</typeFichier>"
                              "</XML_InfosGenerales><IMG src='b.png'/></doc>");
    auto validate = [&](const std::string &path) {
        // The work is returned as a function, so that it runs, and traces, only when its row is
        // executed. The path is copied because the parameter is gone by then; the other names live
        // until the end of the test.
        return [&, path] {
            int result = -1;
            // The document itself is made on the valid file, so the expected failure can only come
            // from the path handed to validate.
            WorkflowDocument on(valid, "", false, true, "1", &type, &result);
            on.validate(path);
        };
    };
    // A transformation of the source, translated first when asked.
    auto transform = [&](bool translated, const std::string &sheet, const std::string &target) {
        return [&, translated, sheet, target] {
            int result = -1;
            WorkflowDocument document(source, "", false, false, "1", &type, &result);
            // Makes the copy that transform reads as its source. When this step is left out, the
            // transformation ends with the trace about the target file that cannot be loaded.
            if (translated) document.translate(&result);
            orvane::platform::OutputFile output(orvane::platform::LineEnds::NORMALISED);
            if (output.open(orvane::platform::inspectOutput(target))) document.transform(sheet, output, 0);
        };
    };
    // A result far longer than the 4096 bytes the process may write into a file.
    const std::string longSheet = write("long.xsl", "<xsl:stylesheet version='1.0' "
                                                    "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                                    "<xsl:output method='text'/><xsl:template match='/'>" +
                                                        std::string(200000, 'x') + "</xsl:template></xsl:stylesheet>");
    const std::string modeles = install.modelesDir();
    const std::string target = install.file("out.txt");
    {
        // The process's run folder, which the rows' expected lines name, made by a first copy.
        int result = -1;
        // This has to run before the rows are built: their expected lines are put together right
        // away, and one of them asks for the run folder by name. Only the rows' actions wait until
        // later.
        WorkflowDocument first(valid, "", false, false, "1", &type, &result);
        first.translate(&result);
    }
    const std::vector<TraceRow> rows = {
        {"a template's header and picture read, a missing template",
         [&] {
             int result = -1;
             // Both documents live until the end of the action and are destroyed in reverse order.
             // The expected lines contain a destruction line for the template that was opened and
             // none for the absent one.
             WorkflowDocument modele("logo.xsl", modeles, true, false, &result);
             WorkflowDocument missing("absent.xsl", modeles, true, false, &result);
         },
         {traceLine(" -- ouverture XPath de " + modeles + "logo.xsl"), traceLine(" image = b.png OK"),
          traceLine("Ouverture XPath NOK : \nXML: " + modeles + "absent.xsl\nXML: \n"),
          traceLine("Destruction de " + modeles + "logo.xsl")}},
        {"a file that fails its DTD", validate(invalid), {traceLine("Validation error: Unable to validate file: ")}},
        {"a file that cannot be parsed for validation",
         validate(install.file("absent.xml")),
         {traceLine("Validation error: Unable to parse file: ")}},
        {"a translated copy that fails its DTD",
         [&] {
             int result = -1;
             // The source breaks its DTD and the fourth argument is true, unlike in the
             // transformation helper, where the same argument is false. The trace names the
             // translated copy in the run folder, not the source.
             WorkflowDocument bad(invalid, "", false, true, "1", &type, &result);
             bad.translate(&result);
         },
         {traceLine("Fichier traduit " + runFolderIn(install.workDir()) + "XML_TMP_TRADSOURCE.TRD. non VALIDE !!!")}},
        {"a transformation without a stylesheet",
         transform(false, install.file("absent.xsl"), target),
         {traceLine("Transformation error: Unable to load stylesheet: ")}},
        {"a transformation with what is no stylesheet",
         transform(false, notASheet, target),
         {traceLine("Transformation error: Unable to load stylesheet: ")}},
        {"a transformation without a translated copy",
         transform(false, emptySheet, target),
         {traceLine("Transformation error: Unable to load target file\n")}},
        {"a transformation whose result cannot be saved",
         [&] {
             // The file size limit and the ignored signal apply to a whole process. Setting them
             // in a child keeps them away from the other rows.
             runInChild([&] {
                 // Going over the limit normally ends the process with this signal. Once it is
                 // ignored, the write fails with an error instead, and the code under test can
                 // report it.
                 std::signal(SIGXFSZ, SIG_IGN);
                 // The stylesheet yields 200000 characters, far beyond this limit, so the result
                 // cannot be saved completely. The small files written on the way stay below it.
                 const rlimit limit{4096, 4096};
                 ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
                 // The helper only builds the action; the last pair of parentheses runs it here,
                 // inside the child. The translated copy is needed, as otherwise the
                 // transformation would stop before it reached the saving.
                 transform(true, longSheet, target)();
             });
         },
         {traceLine("Transformation error: Unable to save result: ")}},
    };
    // No translated copy of an earlier row.
    expectTraceRows(rows, [&] {
        const std::string run = runFolderIn(install.workDir());
        // Without a run folder there is nothing to remove, and opening a directory iterator on an
        // empty path would throw.
        if (run.empty()) return;
        for (const auto &entry : std::filesystem::directory_iterator(run))
            if (entry.path().filename().string().rfind("XML_TMP", 0) == 0) std::filesystem::remove(entry.path());
    });
    // Clears the process-wide setting, so that later tests do not look into a temporary
    // installation that no longer exists.
    setModuleDirectory(std::string());
}

}  // namespace
