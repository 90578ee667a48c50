// Opening a source for translation: the format list, the matching by type
// and version, the Ex opening, templates whose translation fails, the
// re-opening rules, validation and the failures of the source itself.
#include "WorkflowFixture.h"
#include "support/Deployment.h"

#include <filesystem>

using namespace orvane::test;

namespace {

TEST(WorkflowOpening, FormatsAreListedInSlotOrder) {
    TempInstall install;
    addModeles(install, {{"a.xsl", 7, "1", 3, "a"}, {"b.xsl", 7, "1", 1, "b"}});
    writeFile(install.file("s.xml"), sourceXml(7, "1"));
    drive(install, [&](Road &road) {
        road.language("fr", {{"P1", "Un"}});
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        // The array starts with the source's type and the number of formats, followed by the
        // formats themselves. They keep the order in which the templates were found and are not
        // sorted: a.xsl comes first with format 3, then b.xsl with format 1.
        const short *formats = road.formats();
        EXPECT_EQ(formats[0], 7);
        EXPECT_EQ(formats[1], 2);
        EXPECT_EQ(formats[2], 3);
        EXPECT_EQ(formats[3], 1);
        // The copies that the projection reads stay in this process's run folder of Work/.
        const std::string run = runFolderIn(install.workDir());
        // With an empty folder name the checks below would look in the current directory, so the
        // test stops here instead.
        ASSERT_FALSE(run.empty());
        EXPECT_TRUE(exists(run + "XML_TMP_TRADSOURCE.TRD.fr"));
        // The copy takes the template's name in upper case with the language added, so a.xsl
        // becomes A.XSL.fr.
        EXPECT_TRUE(exists(run + "A.XSL.fr"));
        EXPECT_TRUE(exists(run + "B.XSL.fr"));
    });
}

TEST(WorkflowOpening, TypeAndVersionDecideWhichTemplatesMatch) {
    // Trailing zeros of a version do not count. Version 2 finds both 2.0 and 2, giving formats 1
    // and 3, while 2.10 finds 2.1 and so format 2. Format 4 has version 2 as well, but its type 6
    // keeps it out of all these lists.
    struct Case {
        const char *name;
        int sourceType;
        const char *sourceVersion;
        int code;
        std::vector<int> formats;
    } cases[] = {
        {"version 2 matches 2.0", 5, "2", XML_RETOUR_OK, {1, 3}},
        {"version 2.10 matches 2.1", 5, "2.10", XML_RETOUR_OK, {2}},
        {"version 3 matches none", 5, "3", XML_ERR_AUCUN_FORMAT_POSSIBLE, {}},
        {"a type no template has", 99, "2", XML_ERR_AUCUN_FORMAT_POSSIBLE, {}},
    };
    TempInstall install;
    addModeles(install, {{"a.xsl", 5, "2.0", 1, "a"},
                         {"b.xsl", 5, "2.1", 2, "b"},
                         {"c.xsl", 5, "2", 3, "c"},
                         {"d.xsl", 6, "2", 4, "d"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The templates are shared by the cases; only the source is rewritten before each run.
        writeFile(install.file("s.xml"), sourceXml(c.sourceType, c.sourceVersion));
        drive(install, [&](Road &road) {
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            EXPECT_EQ(road.open("s.xml"), c.code);
            // The type is reported even when the opening fails for lack of a template, as with
            // type 99.
            EXPECT_EQ(road.formats()[0], c.sourceType);
            EXPECT_EQ(road.listed(), c.formats);
            if (c.code != XML_RETOUR_OK) {
                EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK) << "no source stays open";
            }
        });
    }
}

TEST(WorkflowOpening, TheExOpeningTakesVersionAndTypeWhenBothAreGiven) {
    TempInstall install;
    addModeles(install, {{"a.xsl", 5, "2", 1, "<xsl:value-of select='/data/v'/>"}, {"b.xsl", 0x10005, "2", 2, "wide"}});
    writeFile(install.file("bare.xml"), "<data><v>plain</v></data>");
    writeFile(install.file("s.xml"), sourceXml(5, "2"));
    drive(install, [&](Road &road) {
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        const int type = 5;
        // The file has no header, so the match rests on the arguments alone: type 5 and version
        // 2.0, which equals the template's 2.
        ASSERT_EQ(road.openEx("bare.xml", "2.0", &type), XML_RETOUR_OK);
        EXPECT_EQ(road.formats()[0], 5);
        EXPECT_EQ(road.listed(), (std::vector<int>{1}));
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "plain");

        // With only one of the two the header is read: this file has none.
        EXPECT_EQ(road.openEx("bare.xml", "2", nullptr), XML_ERR_AUCUN_FORMAT_POSSIBLE);
        // The version given alone is not used, and no type was found, so the list reports type 0.
        EXPECT_EQ(road.formats()[0], 0);
        EXPECT_EQ(road.openEx("bare.xml", nullptr, &type), XML_ERR_AUCUN_FORMAT_POSSIBLE);
        // ... and this one has a header of type 5.
        EXPECT_EQ(road.openEx("s.xml", nullptr, &type), XML_RETOUR_OK);

        // The type goes to the list cut to 16 bits.
        const int wide = 0x10005;
        // The match uses the whole number and only the reported type is cut. 0x10005 is 65541,
        // whose low 16 bits are 5, so the list shows type 5 and yet holds format 2 from b.xsl, not
        // format 1 from the template whose type really is 5.
        ASSERT_EQ(road.openEx("bare.xml", "2", &wide), XML_RETOUR_OK);
        EXPECT_EQ(road.formats()[0], 5);
        EXPECT_EQ(road.listed(), (std::vector<int>{2}));
    });
}

TEST(WorkflowOpening, ATemplateThatFailsToTranslateIsLeftOut) {
    TempInstall install;
    addModeles(install, {{"a.xsl", 1, "1", 1, "a"}, {"b.xsl", 1, "1", 2, "b"}, {"c.xsl", 1, "1", 3, "c"}});
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        // An empty dictionary is enough here: the language is set, so translated copies are still
        // made.
        road.language("fr", {});
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        // The catalogue is fixed: b is still in it, but can no longer be read.
        writeFile(install.modelesDir() + "b.xsl", "<broken");
        // One template that fails does not fail the opening, as long as another can be used.
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        // The failed template leaves no gap in the list: format 3 follows format 1 directly.
        EXPECT_EQ(road.listed(), (std::vector<int>{1, 3}));

        // Its format is still chosen, and without a translated copy the
        // transformation cannot load it.
        EXPECT_EQ(road.project("out.txt", 2), XML_ERR_PROJECTION_INTERNE);
        EXPECT_EQ(road.project("out.txt", 3), XML_RETOUR_OK) << "a failed projection leaves the source open";
    });
}

TEST(WorkflowOpening, WhenEveryTemplateFailsTheLastCodeIsReported) {
    // a cannot be read (not well-formed); c's copy cannot be put in place
    // (a directory holds its name).
    struct Case {
        const char *name;
        // Name in the run folder that a directory will occupy, so that the copy of this template
        // cannot be put in place.
        const char *blocked;
        // Template in Modeles/ that is overwritten with broken XML after the catalogue was built.
        const char *unreadable;
        // The code of c.xsl, which comes after a.xsl in name order. The two cases swap the faults,
        // so a result that always preferred one kind of error, or the first one met, would fail
        // one of them.
        int code;
    } cases[] = {
        {"the last one cannot be written", "C.XSL.fr", "a.xsl", XML_ERR_CREATION_FICHIER_CIBLE},
        {"the last one is not well-formed", "A.XSL.fr", "c.xsl", XML_ERR_FICHIER_MAL_FORME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall install;
        addModeles(install, {{"a.xsl", 1, "1", 1, "a"}, {"c.xsl", 1, "1", 3, "c"}});
        writeFile(install.file("s.xml"), sourceXml(1, "1"));
        drive(install, [&](Road &road) {
            road.language("fr", {});
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            // The first opening makes the run folder, where the name is then blocked.
            ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
            const std::string run = runFolderIn(install.workDir());
            ASSERT_FALSE(run.empty());
            // The first opening left a regular file under this name, and a directory cannot be
            // created until it is gone.
            std::filesystem::remove(run + c.blocked);
            std::filesystem::create_directory(run + c.blocked);
            writeFile(install.modelesDir() + c.unreadable, "<broken");
            // Both templates fail in this second opening, one for each reason, so no format is
            // left and the opening itself must fail.
            EXPECT_EQ(road.open("s.xml"), c.code);
            EXPECT_EQ(road.formats()[1], 0);
            EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK) << "the source was deleted";
        });
    }
}

TEST(WorkflowOpening, EveryOpeningTranslatesTheTemplatesAgain) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "<xsl:text>@P1</xsl:text>"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        // The code @P1 stands in the template and not in the source, so the projected text shows
        // whether the template was translated.
        road.language("fr", {{"P1", "premier"}});
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "premier");
        // A translated copy left from the first opening is made again.
        writeFile(runFolderIn(install.workDir()) + "A.XSL.fr", "stale");
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        // Had the stale copy been kept, the projection would have had no stylesheet to load, since
        // the file held only a plain word.
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "premier");
    });
}

TEST(WorkflowOpening, ReopeningEndsThePreviousSourceFirst) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "<xsl:value-of select='/Projet/name'/>"));
    writeFile(install.file("one.xml"), sourceXml(1, "1", "<name>one</name>"));
    writeFile(install.file("two.xml"), sourceXml(1, "1", "<name>two</name>"));
    drive(install, [&](Road &road) {
        ASSERT_TRUE(road.catalogueThenOpen("one.xml"));
        // The second source is opened with the first still open; no closing call is needed between
        // them.
        ASSERT_EQ(road.open("two.xml"), XML_RETOUR_OK);
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "two");

        // Whatever its arguments, a re-opening ends the open source.
        short formats[22] = {};
        T_ErrorReport report{};
        // At this level the function answers 0 on failure, and the reason is found in the report's
        // m_iCode.
        EXPECT_EQ(road.api().OuvertureTraductionXML(nullptr, formats, &report), 0);
        EXPECT_EQ(report.m_iCode, XML_ERR_PARAMETRE);
        // The source two.xml was open and projecting before the call with a null file name, so
        // this refusal shows that the source is released even when the arguments are then
        // rejected.
        EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK);

        // The other null arguments.
        EXPECT_EQ(road.api().OuvertureTraductionXML("one.xml", nullptr, &report), 0);
        EXPECT_EQ(report.m_iCode, XML_ERR_PARAMETRE);
        // Without a report there is nowhere to put the code, so the answer 0 is all that the
        // caller gets.
        EXPECT_EQ(road.api().OuvertureTraductionXML("one.xml", formats, nullptr), 0);
        EXPECT_EQ(road.api().OuvertureTraductionExXML("one.xml", formats, "1", nullptr, nullptr), 0);
        // The rejected calls have not harmed the catalogue: a correct opening works at once,
        // without a new initialisation.
        ASSERT_EQ(road.open("one.xml"), XML_RETOUR_OK);
        // A success without a record still answers 0.
        EXPECT_EQ(road.api().OuvertureTraductionXML("one.xml", formats, nullptr), 0);
    });
}

TEST(WorkflowOpening, FailuresOfTheSourceItself) {
    struct Case {
        const char *name;
        // Content of the source; when empty, the file is not written at all, which makes the
        // missing case.
        std::string bytes;
        bool workDir;
        int code;
        // Type expected in the list. It stays 0 when the header read fails, even for a fault
        // placed after the header. It is 1 without Work/, because there the header has been read
        // before the copy fails.
        int type;
    } cases[] = {
        {"not well-formed", "<Projet><XML_InfosGenerales>", true, XML_ERR_FICHIER_MAL_FORME, 0},
        // The header is whole, the fault comes after it: the header read
        // meets it too, and the translation still checks the source.
        {"not well-formed after a whole header", sourceXml(1, "1", "<a></b>"), true, XML_ERR_FICHIER_MAL_FORME, 0},
        {"missing", "", true, XML_ERR_FICHIER_MAL_FORME, 0},
        {"no Work/ beside the library", sourceXml(1, "1"), false, XML_ERR_CREATION_FICHIER_CIBLE, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall::Options options;
        // The folder is chosen when the install is built, so each case needs an install of its
        // own.
        options.workDir = c.workDir;
        TempInstall install(options);
        install.addModele("a.xsl", modeleXsl(1, "1", 1, "a"));
        if (!c.bytes.empty()) writeFile(install.file("s.xml"), c.bytes);
        drive(install, [&](Road &road) {
            road.language("fr", {});
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            EXPECT_EQ(road.open("s.xml"), c.code);
            EXPECT_EQ(road.formats()[0], c.type);
            // The count must be 0 after each of these failures, so that a caller reading the list
            // finds no format to offer.
            EXPECT_EQ(road.formats()[1], 0);
            if (!c.workDir) {
                EXPECT_FALSE(exists(install.file("Work"))) << "never created by the library";
            }
        });
    }
}

TEST(WorkflowOpening, TheSourceCopyWithoutLanguageGoesWithTheSource) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "a"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    // No template has type 42, so opening this file fails after the first source has been
    // released.
    writeFile(install.file("bad.xml"), sourceXml(42, "1"));
    drive(install, [&](Road &road) {
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        // No language: the translated copy is the work stem itself.
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        // The name ends with the dot to which a language would be added, as in
        // XML_TMP_TRADSOURCE.TRD.fr.
        const std::string stem = runFolderIn(install.workDir()) + "XML_TMP_TRADSOURCE.TRD.";
        EXPECT_TRUE(exists(stem));
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(road.open("bad.xml"), XML_ERR_AUCUN_FORMAT_POSSIBLE);
        // The copy of the first source is gone, and the failed opening has left none of its own
        // under the same name.
        EXPECT_FALSE(exists(stem));
    });
}

// A DTD for the templates of this test, which are validated too.
const char kXslDtd[] =
    "<!ELEMENT xsl:stylesheet (xsl:output, xsl:param, orv:infos, xsl:template)>\n"
    "<!ATTLIST xsl:stylesheet version CDATA #REQUIRED xmlns:xsl CDATA #FIXED "
    "\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<!ELEMENT xsl:output EMPTY><!ATTLIST xsl:output method CDATA #IMPLIED encoding CDATA #IMPLIED>\n"
    "<!ELEMENT xsl:param EMPTY><!ATTLIST xsl:param name CDATA #REQUIRED select CDATA #IMPLIED>\n"
    "<!ELEMENT orv:infos (XML_InfosGenerales)><!ATTLIST orv:infos xmlns:orv CDATA #FIXED \"urn:orvane:template\">\n"
    "<!ELEMENT XML_InfosGenerales (application, formatSortie, typeFichier, version)>\n"
    "<!ELEMENT application (#PCDATA)><!ELEMENT formatSortie (#PCDATA)>\n"
    "<!ELEMENT typeFichier (#PCDATA)><!ELEMENT version (#PCDATA)>\n"
    "<!ELEMENT xsl:template (#PCDATA)><!ATTLIST xsl:template match CDATA #IMPLIED>\n";

TEST(WorkflowOpening, ValidationChecksTheSourceAndTheTemplates) {
    TempInstall install;
    install.writeIni(kTraceOn);
    // A template reads under Modeles/ only, a data file beside itself.
    writeFile(install.modelesDir() + "xsl.dtd", kXslDtd);
    writeFile(install.file("source.dtd"), kSourceDtd);
    // The DTD allows nothing but text inside the template element, so the body has to be a plain
    // word; an instruction such as xsl:value-of would fail validation.
    install.addModele("a.xsl",
                      withDoctype(modeleXsl(1, "1", 1, "valid"), "xsl:stylesheet", install.modelesDir() + "xsl.dtd"));
    // This template matches the source like the first one, so with validation on only its missing
    // DTD can keep format 2 out.
    install.addModele("b.xsl", modeleXsl(1, "1", 2, "no DTD"));
    writeFile(install.file("valid.xml"),
              withDoctype(sourceXml(1, "1", "<item>@P1</item>"), "Projet", install.file("source.dtd")));
    writeFile(install.file("invalid.xml"),
              withDoctype(sourceXml(1, "1", "<other/>"), "Projet", install.file("source.dtd")));
    writeFile(install.file("nodtd.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        road.language("fr", {{"P1", "article"}});
        ASSERT_TRUE(road.catalogueThenOpen("valid.xml", true));
        EXPECT_EQ(road.listed(), (std::vector<int>{1})) << "the template without a DTD fails validation";

        // The file is well-formed, so the failure comes from validating the translated copy and
        // has its own code, distinct from XML_ERR_FICHIER_MAL_FORME.
        EXPECT_EQ(road.open("invalid.xml"), XML_ERR_FICHIER_TRADUIT_MAL_FORME);
        // With validation on, a source without any DTD is refused in the same way as one that
        // breaks its DTD.
        EXPECT_EQ(road.open("nodtd.xml"), XML_ERR_FICHIER_TRADUIT_MAL_FORME);

        // Validation is the initialisation's choice.
        ASSERT_EQ(road.init(false), XML_RETOUR_OK);
        // The same file that was refused above now opens, and the template without a DTD is listed
        // again as format 2, because validation is off for sources and templates alike.
        ASSERT_EQ(road.open("invalid.xml"), XML_RETOUR_OK);
        EXPECT_EQ(road.listed(), (std::vector<int>{1, 2}));
    });
}

}  // namespace
