// The workflow document on its own: header reading, versions, images, work
// stems, translation into the run folder of Work/, validation and
// transformation. The module directory points at a temporary installation; no
// translation library is loaded, so the language is empty and the
// translated copy of a document is its work stem itself.
#include "frame/Paths.h"
#include "support/TestSupport.h"
#include "workflow/WorkflowDocument.h"

#include <orvane/Orvane_lib.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace orvane::test;

namespace {

// Wraps the children in the smallest document that has a header, so a case only spells out the
// fields it is about. The children must be well-formed themselves. A case that needs broken
// markup, or two headers, passes its own raw string instead.
std::string header(const std::string &children) {
    return "<?xml version=\"1.0\"?>\n<doc><XML_InfosGenerales>" + children + "</XML_InfosGenerales></doc>\n";
}

// Googletest builds a new fixture for each test, so no test sees the files of another. The module
// directory, though, is set for the whole process, which is why it is set again before each test.
class WorkflowDocumentTest : public ::testing::Test {
protected:
    // The argument is the path of the library file, not of its folder. Work/ is looked for beside
    // that file, so this must run before a test asks for a work stem or translates.
    void SetUp() override { setModuleDirectory(m_install.libraryPath()); }

    // Returns the full path so that a call can stand directly in a constructor's argument list.
    // The name may hold a subfolder, as in "Modeles/m.xsl", and writing the same name again
    // replaces the content, which the table loops rely on.
    std::string write(const std::string &name, const std::string &bytes) const {
        writeFile(m_install.file(name), bytes);
        return m_install.file(name);
    }
    // The projection's way to a file: the result staged with CR LF line
    // ends, and published when it is not empty.
    static bool transformInto(const WorkflowDocument &i_source, const std::string &i_sSheet,
                              const std::string &i_sTarget, int i_iMode) {
        // The output turns the "\n" of a stylesheet's result into CR LF, so expected texts must be
        // written with "\r\n".
        orvane::platform::OutputFile output(orvane::platform::LineEnds::NORMALISED);
        // A target whose folder does not exist already fails here, before the stylesheet is read.
        if (!output.open(orvane::platform::inspectOutput(i_sTarget))) return false;
        // The order matters: finish() runs only after a successful transformation, and the staged
        // size is asked only after finish(). A failure leaves before commit(), so no target
        // appears.
        if (!i_source.transform(i_sSheet, output, i_iMode) || !output.finish()) return false;
        // An empty result counts as success but is not committed: the caller gets true and no
        // file. A caller that needs a file must check for it.
        return output.stagedSize() == 0 || output.commit();
    }

    // Only the folders are laid out. Templates, sheets and sources have to be written by the test
    // that uses them.
    TempInstall m_install{TempInstall::foldersOnly()};
};

// Code, format and type are checked apart because a header that is refused still gives the fields
// it could read. Without typeFichier the code is XML_ERR_FICHIER_MAL_FORME, yet the format is 3
// and the type 0. A missing field, a word and a plain 0 all read as 0, and a 0 in either field
// makes the header malformed.
TEST_F(WorkflowDocumentTest, ReadsTheHeaderOfATemplate) {
    struct Case {
        const char *name;
        std::string bytes;
        int code;
        int format;
        int type;
    } cases[] = {
        {"complete",
         header("<application>Demo</application><formatSortie>3</formatSortie>"
                "<typeFichier>10</typeFichier><version>1.0</version>"),
         XML_RETOUR_OK, 3, 10},
        {"no typeFichier", header("<formatSortie>3</formatSortie><version>1</version>"), XML_ERR_FICHIER_MAL_FORME, 3,
         0},
        {"typeFichier 0", header("<formatSortie>3</formatSortie><typeFichier>0</typeFichier>"),
         XML_ERR_FICHIER_MAL_FORME, 3, 0},
        {"no formatSortie", header("<typeFichier>10</typeFichier>"), XML_ERR_FICHIER_MAL_FORME, 0, 10},
        {"formatSortie a word", header("<formatSortie>html</formatSortie><typeFichier>10</typeFichier>"),
         XML_ERR_FICHIER_MAL_FORME, 0, 10},
        {"typeFichier a word", header("<formatSortie>1</formatSortie><typeFichier>data</typeFichier>"),
         XML_ERR_FICHIER_MAL_FORME, 1, 0},
        {"numbers truncated toward zero", header("<formatSortie>2.9</formatSortie><typeFichier>-1.5</typeFichier>"),
         XML_RETOUR_OK, 2, -1},
        {"no version still reads", header("<formatSortie>1</formatSortie><typeFichier>4</typeFichier>"), XML_RETOUR_OK,
         1, 4},
        {"the first of several counts",
         "<r><XML_InfosGenerales><formatSortie>5</formatSortie><typeFichier>6</typeFichier></XML_InfosGenerales>"
         "<XML_InfosGenerales><formatSortie>7</formatSortie><typeFichier>8</typeFichier></XML_InfosGenerales></r>",
         XML_RETOUR_OK, 5, 6},
        {"not well-formed", "<doc><XML_InfosGenerales>", XML_ERR_OUVERTURE_FICHIER_SOURCE, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write("Modeles/m.xsl", c.bytes);
        int result = -1;
        // A template is given as a name and its folder, with the first flag true. The second flag
        // switches validation, which plays no part in reading the header.
        WorkflowDocument modele("m.xsl", m_install.modelesDir(), true, false, &result);
        EXPECT_EQ(result, c.code);
        EXPECT_EQ(modele.getOutputFormat(), c.format);
        EXPECT_EQ(modele.getFileType(), c.type);
    }
}

// A file that is absent gives the same code as one that is not well-formed, so the code alone does
// not tell the two apart.
TEST_F(WorkflowDocumentTest, AMissingFileCannotBeOpened) {
    int result = -1;
    WorkflowDocument modele("absent.xsl", m_install.modelesDir(), true, false, &result);
    EXPECT_EQ(result, XML_ERR_OUVERTURE_FICHIER_SOURCE);
    EXPECT_EQ(modele.getFileType(), 0);
}

TEST_F(WorkflowDocumentTest, TextValuesAreTrimmed) {
    write("s.xml", header("<application>  Demo \r\n</application><formatSortie>1</formatSortie>"
                          "<typeFichier>2</typeFichier><version>\t1.5 </version>"));
    int result = -1;
    // A source is given by its full path with an empty folder and the first flag false, unlike a
    // template.
    WorkflowDocument source(m_install.file("s.xml"), "", false, false, &result);
    EXPECT_EQ(result, XML_RETOUR_OK);
    EXPECT_EQ(source.getApplication(), "Demo");
    EXPECT_FLOAT_EQ(source.getVersion(), 1.5f);
}

// The text is read as a number up to the first character that does not fit: "3beta" is 3 and an
// empty version is 0. So "1.1" equals "1.10", while "1.01" is a smaller number than "1.1".
TEST_F(WorkflowDocumentTest, VersionsCompareAsNumbers) {
    struct Case {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"1", "1.0", true},  {"1.0", "1.00", true},  {"1.1", "1.10", true}, {"2", "2.0", true},
        {"2", "2.1", false}, {"1.1", "1.01", false}, {"3beta", "3", true},  {"", "0", true},
    };
    // With both a version and a type given the header is not read, so a.xml and b.xml need not
    // exist.
    const int type = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        int result = -1;
        WorkflowDocument a("a.xml", "", false, false, c.a, &type, &result);
        WorkflowDocument b("b.xml", "", false, false, c.b, &type, &result);
        EXPECT_EQ(a.getVersion() == b.getVersion(), c.same);
    }
}

TEST_F(WorkflowDocumentTest, GivenVersionAndTypeStandForTheHeader) {
    const int type = 12;
    int result = -1;
    WorkflowDocument given(m_install.file("absent.xml"), "", false, false, "2.0", &type, &result);
    EXPECT_EQ(result, XML_RETOUR_OK) << "the file is not opened";
    EXPECT_EQ(given.getFileType(), 12);
    EXPECT_FLOAT_EQ(given.getVersion(), 2.0f);

    // With only one of the two the header is read.
    WorkflowDocument versionOnly(m_install.file("absent.xml"), "", false, false, "2.0", nullptr, &result);
    // The code was XML_RETOUR_OK from the first document, so this one comes from the attempt to
    // open the absent file.
    EXPECT_EQ(result, XML_ERR_OUVERTURE_FICHIER_SOURCE);
    WorkflowDocument typeOnly(m_install.file("absent.xml"), "", false, false, nullptr, &type, &result);
    EXPECT_EQ(result, XML_ERR_OUVERTURE_FICHIER_SOURCE);
    // A type given without a version is dropped, not kept as a fallback: the document reports 0
    // although 12 was passed.
    EXPECT_EQ(typeOnly.getFileType(), 0);
}

// Names are case-sensitive, and img wins over IMG whatever their order in the document. Only the
// first src of each spelling is looked at: with an empty first img, the second one, c.png, is
// passed over and b.png of the IMG is taken.
TEST_F(WorkflowDocumentTest, TheImageIsTheFirstImgSourceThenTheFirstIMGSource) {
    struct Case {
        const char *name;
        const char *body;
        const char *image;  // empty: none
    } cases[] = {
        {"img before IMG", "<img src='a.png'/><IMG src='b.png'/>", "a.png"},
        {"IMG before img", "<IMG src='b.png'/><img src='a.png'/>", "a.png"},
        {"IMG only", "<IMG src='b.png'/>", "b.png"},
        {"SRC is not src", "<img SRC='a.png'/>", ""},
        {"an empty first img src falls back to IMG", "<img src=''/><img src='c.png'/><IMG src='b.png'/>", "b.png"},
        {"nested deep", "<p><span><img src='deep/x.png'/></span></p>", "deep/x.png"},
        {"none", "<p/>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write("Modeles/m.xsl", "<doc><XML_InfosGenerales><formatSortie>1</formatSortie><typeFichier>1</typeFichier>"
                               "</XML_InfosGenerales>" +
                                   std::string(c.body) + "</doc>");
        int result = -1;
        WorkflowDocument modele("m.xsl", m_install.modelesDir(), true, false, &result);
        // Starts with a text that no case expects, so the cases without an image show that
        // getImage() empties the string as well as returning false.
        std::string image = "stale";
        EXPECT_EQ(modele.getImage(image), c.image[0] != '\0');
        EXPECT_EQ(image, c.image);
    }
}

TEST_F(WorkflowDocumentTest, WorkStemsUpperCaseOnlyTheNameBelowWork) {
    std::filesystem::create_directory(m_install.file("MixedCase"));
    std::filesystem::create_directory(m_install.file("MixedCase/Work"));
    // Replaces the directory set by SetUp(). The folder has mixed case on purpose: upper-casing
    // the whole path instead of the file name would change "MixedCase" and the prefix check below
    // would fail.
    setModuleDirectory(m_install.file("MixedCase/libOrvane_lib.so"));
    write("m.xsl", header("<formatSortie>1</formatSortie><typeFichier>1</typeFichier>"));
    int result = -1;
    WorkflowDocument modele("modele1.xsl", m_install.path() + "/", true, false, &result);
    // No file is written under either document's name. A stem depends on names and folders alone,
    // so the codes of the two constructors are not looked at.
    WorkflowDocument source(m_install.file("data.xml"), "", false, false, &result);
    // In this process's run folder of the work folder.
    const std::string runFolder = m_install.path() + "/MixedCase/Work/orvane-" + std::to_string(getpid()) + ".";
    const std::string modeleStem = modele.getWorkStem(), sourceStem = source.getWorkStem();
    // The prefix stops at the dot after the process id. What follows in the folder's name is left
    // open, so only the beginning is compared.
    EXPECT_EQ(modeleStem.compare(0, runFolder.size(), runFolder), 0) << modeleStem;
    EXPECT_EQ(modeleStem.substr(modeleStem.rfind('/')), "/MODELE1.XSL.");
    // Both documents share one run folder, so their stems may differ only in the last part.
    EXPECT_EQ(sourceStem.substr(0, sourceStem.rfind('/')), modeleStem.substr(0, modeleStem.rfind('/')));
    // A source's stem has a fixed name in place of its own: data.xml does not appear in it. The
    // final dot is where a language would follow.
    EXPECT_EQ(sourceStem.substr(sourceStem.rfind('/')), "/XML_TMP_TRADSOURCE.TRD.");
    EXPECT_EQ(source.getTranslatedCopy(), source.getWorkStem()) << "no language set";
}

// The path is tidied as text: no folder "some" is created here, and "some/.." still cancels out.
TEST_F(WorkflowDocumentTest, ARelativeNameIsMadeAbsolute) {
    const int type = 1;
    int result = -1;
    WorkflowDocument source("some/../data.xml", "", false, false, "1", &type, &result);
    EXPECT_EQ(source.getPath(), std::filesystem::current_path().string() + "/data.xml");
}

TEST_F(WorkflowDocumentTest, TranslationWritesTheCopyAndDestroyingTheSourceDeletesIt) {
    const std::string path = write("s.xml", header("<formatSortie>1</formatSortie><typeFichier>3</typeFichier>"));
    std::string copy;
    {
        int result = -1;
        WorkflowDocument source(path, "", false, false, &result);
        EXPECT_FALSE(source.isTranslationAvailable());
        ASSERT_TRUE(source.translate(&result));
        EXPECT_EQ(result, XML_RETOUR_OK);
        // The name is kept outside the block because the document is gone when the file is looked
        // for again.
        copy = source.getTranslatedCopy();
        EXPECT_TRUE(exists(copy));
        EXPECT_TRUE(source.isTranslationAvailable());
        // A copy that disappears is no longer available.
        std::filesystem::remove(copy);
        // Availability follows the file on disk, not a memory of the earlier translation.
        EXPECT_FALSE(source.isTranslationAvailable());
        // Translates again so that a copy exists when the block ends. Without it the check after
        // the block would pass on the file removed by hand.
        ASSERT_TRUE(source.translate(&result));
    }
    EXPECT_FALSE(exists(copy)) << "the source's copy without language goes with the source";

    // A template's copy stays for the next catalogue to clean.
    write("Modeles/m.xsl", header("<formatSortie>1</formatSortie><typeFichier>3</typeFichier>"));
    {
        int result = -1;
        WorkflowDocument modele("m.xsl", m_install.modelesDir(), true, false, &result);
        ASSERT_TRUE(modele.translate(&result));
        copy = modele.getTranslatedCopy();
    }
    EXPECT_TRUE(exists(copy));
}

TEST_F(WorkflowDocumentTest, TranslationReportsTheCodeOfParseAndTranslate) {
    const std::string path = write("bad.xml", "<doc><unclosed></doc>");
    // Giving version and type keeps the constructor from reading the broken file, so the code
    // checked below can only come from translate(). There a malformed file gives
    // XML_ERR_FICHIER_MAL_FORME, while reading its header would give
    // XML_ERR_OUVERTURE_FICHIER_SOURCE.
    const int type = 1;
    int result = -1;
    WorkflowDocument source(path, "", false, false, "1", &type, &result);
    EXPECT_FALSE(source.translate(&result));
    EXPECT_EQ(result, XML_ERR_FICHIER_MAL_FORME);
    EXPECT_FALSE(source.isTranslationAvailable());

    std::filesystem::remove_all(m_install.file("Work"));
    // The input is well-formed this time, which leaves the absent work folder as the reason for
    // the failure.
    WorkflowDocument noWork(write("ok.xml", "<doc/>"), "", false, false, "1", &type, &result);
    EXPECT_FALSE(noWork.translate(&result));
    EXPECT_EQ(result, XML_ERR_CREATION_FICHIER_CIBLE) << "the library never creates Work/";
}

TEST_F(WorkflowDocumentTest, ValidationChecksTheCopyAgainstItsDtd) {
    // The documents name the DTD by its full path. Their copies are validated in the run folder,
    // where a relative name would no longer lead to this file.
    const std::string dtd = write("doc.dtd", "<!ELEMENT doc (item*)>\n<!ELEMENT item (#PCDATA)>\n");
    const std::string valid = write("valid.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"" + dtd +
                                                     "\">\n<doc><item>x</item></doc>\n");
    const std::string invalid =
        write("invalid.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"" + dtd + "\">\n<doc><other/></doc>\n");
    const int type = 1;
    int result = -1;
    WorkflowDocument off(m_install.file("absent.xml"), "", false, false, "1", &type, &result);
    EXPECT_TRUE(off.validate(m_install.file("absent.xml"))) << "validation off reads nothing";

    WorkflowDocument on(valid, "", false, true, "1", &type, &result);
    EXPECT_TRUE(on.validate(valid));
    // validate() checks the file it is handed, not the document's own, so one object can judge
    // both files.
    EXPECT_FALSE(on.validate(invalid));
    EXPECT_FALSE(on.validate(m_install.file("absent.xml")));
    ASSERT_TRUE(on.translate(&result));

    WorkflowDocument bad(invalid, "", false, true, "1", &type, &result);
    // Translation writes the copy first and validates it afterwards, so it can fail with a copy
    // already on disk.
    EXPECT_FALSE(bad.translate(&result));
    EXPECT_EQ(result, XML_ERR_FICHIER_TRADUIT_MAL_FORME);
    EXPECT_TRUE(exists(bad.getTranslatedCopy())) << "a copy that fails validation stays";
}

TEST_F(WorkflowDocumentTest, TransformationPassesTheModeAndWritesCrLf) {
    // The parameter's default is "none". Were the mode not passed to the sheet, the result would
    // begin with "[none]" and every case would fail.
    const std::string sheet =
        write("mode.xsl", "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                          "<xsl:output method='text'/><xsl:param name='mode' select='\"none\"'/>"
                          "<xsl:template match='/'>[<xsl:value-of select='$mode'/>]\n<xsl:value-of select='/doc/@v'/>"
                          "</xsl:template></xsl:stylesheet>");
    const int type = 1;
    int result = -1;
    WorkflowDocument source(write("s.xml", "<doc v='ok'/>"), "", false, false, "1", &type, &result);
    // transform() reads the translated copy, not the source itself, so a translation has to come
    // first.
    ASSERT_TRUE(source.translate(&result));
    // Only mode 1 gives "Expert"; 0, 2 and -1 all give "Client".
    struct Case {
        int mode;
        const char *expected;
    } cases[] = {{1, "[Expert]\r\nok"}, {0, "[Client]\r\nok"}, {2, "[Client]\r\nok"}, {-1, "[Client]\r\nok"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string target = m_install.file("out.txt");
        // Each round writes to the same target, so publishing must replace the result of the round
        // before.
        ASSERT_TRUE(transformInto(source, sheet, target, c.mode));
        EXPECT_BYTES_EQ(c.expected, readFile(target));
    }
}

TEST_F(WorkflowDocumentTest, TransformationOffersTheExsltExtensions) {
    // The values 3, 11 and 7 tell a numeric maximum from a textual one: compared as strings, "7"
    // would come last instead of "11".
    const std::string sheet =
        write("max.xsl", "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                         "xmlns:math='http://exslt.org/math'><xsl:output method='text'/>"
                         "<xsl:template match='/'><xsl:value-of select='math:max(//v)'/></xsl:template>"
                         "</xsl:stylesheet>");
    const int type = 1;
    int result = -1;
    WorkflowDocument source(write("s.xml", "<doc><v>3</v><v>11</v><v>7</v></doc>"), "", false, false, "1", &type,
                            &result);
    ASSERT_TRUE(source.translate(&result));
    const std::string target = m_install.file("max.txt");
    ASSERT_TRUE(transformInto(source, sheet, target, 0));
    EXPECT_BYTES_EQ("11", readFile(target));
}

TEST_F(WorkflowDocumentTest, AnEmptyResultIsNoFailureOfTheTransformation) {
    // libxslt writes no file for a result without nodes; the projection's
    // size check, not the transformation, reports it.
    const std::string sheet = write("empty.xsl", "<xsl:stylesheet version='1.0' "
                                                 "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                                 "<xsl:template match='/'/></xsl:stylesheet>");
    const int type = 1;
    int result = -1;
    WorkflowDocument source(write("s.xml", "<doc/>"), "", false, false, "1", &type, &result);
    ASSERT_TRUE(source.translate(&result));
    const std::string target = m_install.file("empty.txt");
    // The transformation succeeds with nothing staged, so the helper returns true without
    // publishing.
    EXPECT_TRUE(transformInto(source, sheet, target, 0));
    EXPECT_FALSE(exists(target));
}

TEST_F(WorkflowDocumentTest, TransformationFailures) {
    const int type = 1;
    int result = -1;
    WorkflowDocument source(write("s.xml", "<doc/>"), "", false, false, "1", &type, &result);
    const std::string sheet = write("ok.xsl", "<xsl:stylesheet version='1.0' "
                                              "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>");
    const std::string target = m_install.file("out.txt");
    struct Case {
        const char *name;
        std::string sheet;
    } cases[] = {
        {"no stylesheet", m_install.file("absent.xsl")},
        {"not a stylesheet", write("doc.xsl", "<doc/>")},
        {"no translated copy", sheet},
    };
    // This loop must run before the translation below: the last case has a usable stylesheet and
    // lacks only the translated copy.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(transformInto(source, c.sheet, target, 0));
        EXPECT_FALSE(exists(target));
    }
    ASSERT_TRUE(source.translate(&result));
    const std::string text = write("text.xsl", "<xsl:stylesheet version='1.0' "
                                               "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                               "<xsl:template match='/'>text</xsl:template></xsl:stylesheet>");
    // The copy exists by now and the sheet is good, so the refusal comes from opening the output
    // in a folder that does not exist.
    EXPECT_FALSE(transformInto(source, text, m_install.file("no/such/dir/out.txt"), 0)) << "no output to write into";
    // A result the disk does not take: the process may write no file
    // beyond 4096 bytes, and the result is far longer.
    const std::string longText = write("long.xsl", "<xsl:stylesheet version='1.0' "
                                                   "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                                   "<xsl:output method='text'/><xsl:template match='/'>" +
                                                       std::string(200000, 'x') + "</xsl:template></xsl:stylesheet>");
    // Runs in a child process because the signal setting and the size limit hold for a whole
    // process, and a lowered hard limit cannot normally be raised again. The later tests would
    // inherit both.
    runInChild([&] {
        // By default SIGXFSZ ends the process at the first write beyond the limit. Ignored, it
        // lets the write fail with an error that the output can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        EXPECT_FALSE(transformInto(source, longText, target, 0));
    });
}

}  // namespace

namespace {

// The example survey and its DTD: the translated copy validates when the DTD
// lies in Work/, where its relative reference is read from, and does not
// without it.
TEST_F(WorkflowDocumentTest, TheExampleSurveyValidatesAgainstItsDtd) {
    const std::string survey = sourceDir() + "/examples/project/survey.xml";
    int result = -1;
    // Neither version nor type is given, so the header is really read, and validation is on for
    // the translations below.
    WorkflowDocument source(survey, "", false, true, &result);
    // A data file has no formatSortie: its header reads as incomplete,
    // which the opening does not hold against it.
    EXPECT_EQ(result, XML_ERR_FICHIER_MAL_FORME);
    // The type is kept although the header was refused for its missing format.
    EXPECT_EQ(source.getFileType(), 10);
    // The copy is written, but its DTD is not in Work/ yet, so validation refuses it.
    EXPECT_FALSE(source.translate(&result));
    EXPECT_EQ(result, XML_ERR_FICHIER_TRADUIT_MAL_FORME);
    std::filesystem::copy_file(sourceDir() + "/examples/project/survey.dtd", m_install.workDir() + "survey.dtd");
    // The same document translates once the DTD is in place: an earlier failure does not stick to
    // the object.
    EXPECT_TRUE(source.translate(&result));
    EXPECT_EQ(result, XML_RETOUR_OK);
}

}  // namespace
