// The projection: the whole road into a target, its failure codes, the mode
// parameter, the language of the copies, empty results, the picture copied
// beside the target, CR LF line ends and the targets it must refuse.
#include "WorkflowFixture.h"
#include "support/Deployment.h"

#include <filesystem>
#include <unistd.h>

using namespace orvane::test;

namespace {

// Drives a projection from end to end: each test fills a temporary installation with stylesheets
// and a source file, then makes its calls through a Road inside drive. The usual order is
// language, catalogue, opening, then as many projections as wanted on the open source. A
// projection is judged by the code it returns and, where a target is expected, by the bytes read
// back from it. Bare file names inside a drive body resolve in the installation folder, or in the
// folder given as drive's last argument.
const char kReport[] = "<h1><xsl:value-of select='/Projet/title'/></h1><p><xsl:value-of select='/Projet/@label'/></p>"
                       "<p>@P2</p><p>mode <xsl:value-of select='$mode'/></p>";

TEST(WorkflowProjection, TheWholeRoadTranslatesSourceAndTemplate) {
    TempInstall install;
    addModeles(install, {{"report.xsl", 3, "1.0", 1, kReport, "html"},
                         {"plain.xsl", 3, "1.0", 2, "<xsl:value-of select='/Projet/title'/>\nend"}});
    writeFile(install.file("project.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Projet label=\"@P3\"><XML_InfosGenerales>"
              "<typeFichier>3</typeFichier><version>1</version></XML_InfosGenerales><title>@P1</title></Projet>\n");
    drive(install, [&](Road &road) {
        // P1 and P3 stand in the source and P2 in the stylesheet, so the report comes out right
        // just when both files are translated.
        road.language("fr", {{"P1", "Rapport"}, {"P2", "Bonjour"}, {"P3", "Chantier"}});
        ASSERT_TRUE(road.catalogueThenOpen("project.xml"));
        EXPECT_EQ(road.listed(), (std::vector<int>{2, 1}));

        ASSERT_EQ(road.project("report.html", 1, 1), XML_RETOUR_OK);
        const std::string html = readFile("report.html");
        EXPECT_NE(html.find("<h1>Rapport</h1><p>Chantier</p><p>Bonjour</p><p>mode Expert</p>\r\n"), std::string::npos)
            << escaped(html);

        // Projections repeat on the same open source.
        ASSERT_EQ(road.project("plain.txt", 2, 0), XML_RETOUR_OK);
        // The line feed survives in the stylesheet because it shares a text node with "end"; XSLT
        // drops text nodes made of white space alone. It then becomes CR LF in the target.
        EXPECT_BYTES_EQ("Rapport\r\nend", readFile("plain.txt"));
        ASSERT_EQ(road.project("again.html", 1, 0), XML_RETOUR_OK);
        EXPECT_NE(readFile("again.html").find("mode Client"), std::string::npos);
    });
}

TEST(WorkflowProjection, TheModeParameterReachesTheStylesheet) {
    // Mode 1 alone gives Expert. The values 2 and -1 show that the number is not taken as a truth
    // value, where anything but 0 would count as 1.
    struct Case {
        int mode;
        const char *expected;
    } cases[] = {{1, "Expert"}, {0, "Client"}, {2, "Client"}, {-1, "Client"}};
    TempInstall install;
    install.addModele("m.xsl", modeleXsl(1, "1", 1, "<xsl:value-of select='$mode'/>"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.mode);
            // All modes write to one target, and three of them expect the same text, so the code
            // is asserted first: a failed call would otherwise pass on the text left by the call
            // before.
            ASSERT_EQ(road.project("out.txt", 1, c.mode), XML_RETOUR_OK);
            EXPECT_EQ(readFile("out.txt"), c.expected);
        }
    });
}

TEST(WorkflowProjection, ArgumentAndChoiceFailures) {
    TempInstall install;
    // The source is type 1, version 1. Format 2 belongs to type 2 and format 3 to version 2, so
    // format 1 is the one it can be projected with.
    addModeles(install,
               {{"a.xsl", 1, "1", 1, "a"}, {"b.xsl", 2, "1", 2, "other type"}, {"c.xsl", 1, "2", 3, "other version"}});
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        T_ErrorReport report{};
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        // Format 0 is refused in any state, before the sequence check.
        EXPECT_EQ(road.project("out.txt", 0), XML_ERR_PARAMETRE);
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        EXPECT_EQ(road.project("out.txt", 0), XML_ERR_PARAMETRE);
        EXPECT_EQ(road.api().ProjectionXML(nullptr, 1, 0, &report), 0);
        EXPECT_EQ(report.m_iCode, XML_ERR_PARAMETRE);
        // Known text in the target makes a file emptied or rewritten before the refusal visible.
        // The next call has a valid format and target, so the null report is what it is refused
        // for.
        writeFile("out.txt", "old");
        EXPECT_EQ(road.api().ProjectionXML("out.txt", 1, 0, nullptr), 0);
        EXPECT_EQ(readFile("out.txt"), "old") << "a refused projection leaves the target as it was";

        for (int format : {2, 3, 9}) {
            SCOPED_TRACE(format);
            EXPECT_EQ(road.project("out.txt", format), XML_ERR_FORMAT_CHOISI_NON_SOUTENU);
        }
        EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_OK) << "a refused projection changes nothing";
        EXPECT_EQ(readFile("out.txt"), "a");
    });
}

TEST(WorkflowProjection, TheLanguageOfTheCopiesIsTheLanguageOfNow) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "<xsl:value-of select='/Projet/t'/>"));
    writeFile(install.file("s.xml"), sourceXml(1, "1", "<t>@P1</t>"));
    drive(install, [&](Road &road) {
        road.language("fr", {{"P1", "Bonjour"}});
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));

        road.language("de", {{"P1", "Guten Tag"}});
        // The opening made a copy for French. The projection looks for the copy of the current
        // language, finds none in German and fails.
        EXPECT_EQ(road.project("out.txt", 1), XML_ERR_OUVERTURE_FICHIER_TRADUIT);

        road.language("fr", {{"P1", "Bonjour"}});
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "Bonjour");

        // Opened again in German, both translations stay in the run folder.
        road.language("de", {{"P1", "Guten Tag"}});
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "Guten Tag");
        EXPECT_TRUE(exists(runFolderIn(install.workDir()) + "XML_TMP_TRADSOURCE.TRD.fr"));
        EXPECT_TRUE(exists(runFolderIn(install.workDir()) + "XML_TMP_TRADSOURCE.TRD.de"));
    });
}

TEST(WorkflowProjection, AnEmptyResultIsNoTarget) {
    struct Case {
        const char *name;
        std::string body;
    } cases[] = {
        {"nothing at all", ""},
        {"elements without text", "<xsl:element name='x'/>"},
    };
    TempInstall install;
    addModeles(install, {{"a.xsl", 1, "1", 1, cases[0].body}, {"b.xsl", 1, "1", 2, cases[1].body}});
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        for (int format : {1, 2}) {
            SCOPED_TRACE(cases[format - 1].name);
            EXPECT_EQ(road.project("out.txt", format), XML_ERR_CREATION_FICHIER_CIBLE);
        }
    });
}

TEST(WorkflowProjection, AFailedTransformationIsAnInternalError) {
    TempInstall install;
    // The first stylesheet is well formed and stops itself while running, so the failure comes
    // from the transformation and not from loading it.
    addModeles(install,
               {{"a.xsl", 1, "1", 1, "<xsl:message terminate='yes'>stop</xsl:message>"}, {"b.xsl", 1, "1", 2, "b"}});
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        road.language("fr", {});
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        EXPECT_EQ(road.project("out.txt", 1), XML_ERR_PROJECTION_INTERNE);
        // A target that cannot be written.
        EXPECT_EQ(road.project("no/such/dir/out.txt", 2), XML_ERR_CREATION_FICHIER_CIBLE);
        // The source's copy spoiled after the opening.
        writeFile(runFolderIn(install.workDir()) + "XML_TMP_TRADSOURCE.TRD.fr", "<broken");
        // Format 2 has a sound stylesheet, so the broken copy is what fails here: it is read again
        // at the projection, not kept from the opening.
        EXPECT_EQ(road.project("out.txt", 2), XML_ERR_PROJECTION_INTERNE);
    });
}

TEST(WorkflowProjection, ThePictureGoesBesideTheTarget) {
    TempInstall install;
    // The bytes hold a CR LF and a lone LF, so a copy that went through the line-end conversion of
    // the target would differ.
    const std::string picture = "\x89PNG\r\n\x1a\npicture";
    writeFile(install.modelesDir() + "logo.png", picture);
    addModeles(install, {{"a.xsl", 1, "1", 1, "<html><img src='logo.png'/></html>", "html"},
                         {"b.xsl", 1, "1", 2, "<html><IMG src='missing.png'/></html>", "html"}});
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    TempDir elsewhere;
    std::filesystem::create_directory(elsewhere.file("out"));
    writeFile(elsewhere.file("out/logo.png"), "older copy");
    drive(
        install,
        [&](Road &road) {
            // The working directory is the second folder here, so the source needs its full path,
            // and a bare target name cannot land in the installation.
            ASSERT_TRUE(road.catalogueThenOpen(install.file("s.xml")));
            ASSERT_EQ(road.project(elsewhere.file("out/doc.html"), 1), XML_RETOUR_OK);
            EXPECT_BYTES_EQ(picture, readFile(elsewhere.file("out/logo.png"))) << "an older copy is replaced";

            // A bare target name: the current directory.
            ASSERT_EQ(road.project("doc.html", 1), XML_RETOUR_OK);
            EXPECT_BYTES_EQ(picture, readFile(elsewhere.file("logo.png")));

            // A picture that is not there does not fail the projection.
            ASSERT_EQ(road.project(elsewhere.file("out/other.html"), 2), XML_RETOUR_OK);
            EXPECT_FALSE(exists(elsewhere.file("out/missing.png")));
        },
        elsewhere.path());
}

TEST(WorkflowProjection, LineEndsOfTheTargetAreCrLf) {
    // One byte short of 4096, so the character after it is the last of a 4096-byte block. In the
    // CR case the CR sits at offset 4095 and its LF at 4096: a conversion that forgot the CR
    // between blocks would write CR CR LF.
    const std::string block(4095, 'x');
    // The CRs are written as character references because an XML parser turns a literal CR or CR
    // LF into LF.
    struct Case {
        const char *name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"lone LF", "a\nb", "a\r\nb"},
        {"CR LF stays", "a<xsl:text>&#13;&#10;</xsl:text>b", "a\r\nb"},
        {"lone CR stays", "a<xsl:text>&#13;</xsl:text>b", "a\rb"},
        {"a CR that ends the first block", block + "<xsl:text>&#13;&#10;</xsl:text>z", block + "\r\nz"},
        {"an LF that ends the first block", block + "\n\nz", block + "\r\n\r\nz"},
    };
    TempInstall install;
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        install.addModele("m" + std::to_string(i) + ".xsl", modeleXsl(1, "1", static_cast<int>(i) + 1, cases[i].body));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            SCOPED_TRACE(cases[i].name);
            ASSERT_EQ(road.project("out.txt", static_cast<int>(i) + 1), XML_RETOUR_OK);
            EXPECT_BYTES_EQ(cases[i].expected, readFile("out.txt"));
        }
    });
}

TEST(WorkflowProjection, TheSourceAndItsCopyAreNoTargets) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "projected"));
    const std::string source = sourceXml(1, "1", "<data>host data</data>");
    writeFile(install.file("s.xml"), source);
    // The folder has to exist, or the system could not resolve sub/../s.xml.
    std::filesystem::create_directory(install.file("sub"));
    drive(install, [&](Road &road) {
        road.language("fr", {});
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        const std::string run = runFolderIn(install.workDir());
        const std::string copy = run + "XML_TMP_TRADSOURCE.TRD.fr";
        const std::string copyBytes = readFile(copy);
        // A hard link has a path of its own but the same inode as the source, so comparing names
        // cannot detect it.
        ASSERT_EQ(::link(install.file("s.xml").c_str(), install.file("hard.xml").c_str()), 0);
        ASSERT_EQ(::symlink(install.file("s.xml").c_str(), install.file("soft.xml").c_str()), 0);
        ASSERT_EQ(::symlink(copy.c_str(), install.file("to-copy.xml").c_str()), 0);
        // The copy of an earlier opening in another language.
        const std::string german = run + "XML_TMP_TRADSOURCE.TRD.de";
        writeFile(german, "german copy");
        // The last name does not exist yet and is refused too, so the check cannot rest on
        // comparing existing files alone.
        const std::string targets[] = {
            "s.xml", install.file("s.xml"), "sub/../s.xml", "./s.xml",      "hard.xml", "soft.xml",
            copy,    "to-copy.xml",         german,         run + "NEW.fr",
        };
        for (const std::string &target : targets) {
            SCOPED_TRACE(target);
            // Format 1 is valid, so the target is what gets refused. The three files are read back
            // each time because a refusal that came after the target was opened for writing would
            // already have emptied one.
            EXPECT_EQ(road.project(target, 1), XML_ERR_PARAMETRE);
            EXPECT_EQ(readFile(install.file("s.xml")), source);
            EXPECT_EQ(readFile(copy), copyBytes);
            EXPECT_EQ(readFile(german), "german copy");
        }
        ASSERT_EQ(road.project("out.txt", 1), XML_RETOUR_OK) << "the source stays open and usable";
        EXPECT_EQ(readFile("out.txt"), "projected");
    });
}

}  // namespace
