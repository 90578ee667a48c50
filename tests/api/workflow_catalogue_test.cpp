// The catalogue built by ORVANE_InitialisationXML, seen through the formats
// that an opening lists and the trace: which templates are catalogued, in
// which order, duplicates, the twentieth slot, the sequence states,
// re-initialisation and the cleaning of Work/.
#include "WorkflowFixture.h"

#include <filesystem>

using namespace orvane::test;

namespace {

TEST(WorkflowCatalogue, TemplatesAreCataloguedByNameWithTheirHeaders) {
    TempInstall install;
    // Found in name order, without regard to the case of ".xsl".
    install.addModele("b.xsl", modeleXsl(7, "1", 1, "b"));
    install.addModele("a.XSL", modeleXsl(7, "1", 2, "a"));
    install.addModele("c.xsl", modeleXsl(7, "1.0", 3, "c"));
    install.addModele("d.xslt", modeleXsl(7, "1", 4, "d"));
    install.addModele("e.txt", modeleXsl(7, "1", 5, "e"));
    install.addModele("f.xsl", "<xsl:stylesheet");                                    // not well-formed
    install.addModele("g.xsl", modeleXsl(0, "1", 6, "g"));                            // type 0
    install.addModele("h.xsl", "<r><XML_InfosGenerales><typeFichier>7</typeFichier>"  // no format
                               "<version>1</version></XML_InfosGenerales></r>");
    install.addModele("i.xsl", modeleXsl(8, "1", 9, "i"));  // another type
    writeFile(install.file("s.xml"), sourceXml(7, "1"));
    runInChild(
        [&] {
            Road road(install);
            ASSERT_TRUE(road.loaded());
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
            EXPECT_EQ(road.formats()[0], 7);
            EXPECT_EQ(road.listed(), (std::vector<int>{2, 1, 3}));
        },
        install.path());
}

TEST(WorkflowCatalogue, DuplicatesKeepTheFirstFound) {
    TempInstall install;
    install.writeIni(kTraceOn);
    install.addModele("a.xsl", modeleXsl(7, "1", 2, "first"));
    install.addModele("b.xsl", modeleXsl(7, "1.0", 2, "second"));  // same format, type and version
    install.addModele("c.xsl", modeleXsl(7, "1.00", 3, "other format"));
    install.addModele("d.xsl", modeleXsl(7, "1.1", 2, "other version"));
    install.addModele("e.xsl", modeleXsl(9, "1", 2, "other type"));
    writeFile(install.file("s.xml"), sourceXml(7, "1"));
    runInChild(
        [&] {
            Road road(install);
            StderrCapture capture;
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            const std::string text = capture.text();
            EXPECT_TRUE(traced(text, "\nXML: \n === Modele XSL b.xsl "));
            EXPECT_TRUE(traced(text, "\nXML:  -- Suppression doublon XSL b.xsl"));
            EXPECT_TRUE(traced(text, "\nXML: =======> OK (type = 7 , formatProj = 3, version = 1.0 )"));
            EXPECT_TRUE(traced(text, "\nXML: =======> OK (type = 7 , formatProj = 2, version = 1.1 )"));
            EXPECT_EQ(text.find("Suppression doublon XSL a.xsl"), std::string::npos);
            EXPECT_EQ(text.find("Suppression doublon XSL c.xsl"), std::string::npos);
            EXPECT_EQ(text.find("Suppression doublon XSL d.xsl"), std::string::npos);
            EXPECT_EQ(text.find("Suppression doublon XSL e.xsl"), std::string::npos);

            ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
            EXPECT_EQ(road.listed(), (std::vector<int>{2, 3}));
            ASSERT_EQ(road.project("out.txt", 2), XML_RETOUR_OK);
            EXPECT_EQ(readFile("out.txt"), "first");
        },
        install.path());
}

TEST(WorkflowCatalogue, TheTwentyFirstTemplateIsLeftOut) {
    TempInstall install;
    install.writeIni(kTraceOn);
    for (int format = 1; format <= 21; ++format) {
        char name[16];
        std::snprintf(name, sizeof name, "t%02d.xsl", format);
        install.addModele(name, modeleXsl(4, "2", format, "f" + std::to_string(format)));
    }
    writeFile(install.file("s.xml"), sourceXml(4, "2"));
    runInChild(
        [&] {
            Road road(install);
            StderrCapture capture;
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            // Traced as OK, but no slot is left for it.
            EXPECT_TRUE(traced(capture.text(), "=======> OK (type = 4 , formatProj = 21, version = 2.0 )"));
            ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
            std::vector<int> expected;
            for (int format = 1; format <= 20; ++format) expected.push_back(format);
            EXPECT_EQ(road.formats()[1], 20);
            EXPECT_EQ(road.listed(), expected);
            EXPECT_EQ(road.project("out.txt", 20), XML_RETOUR_OK);
            EXPECT_EQ(readFile("out.txt"), "f20");
            EXPECT_EQ(road.project("out.txt", 21), XML_ERR_FORMAT_CHOISI_NON_SOUTENU);
        },
        install.path());
}

TEST(WorkflowCatalogue, SequenceErrorsBeforeACatalogueAndBeforeASource) {
    TempInstall install;
    install.writeIni(kTraceOn);
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "a"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    runInChild(
        [&] {
            Road road(install);
            // No catalogue yet (and no trace: nothing switched it on).
            EXPECT_EQ(road.open("s.xml"), XML_RETOUR_NOK);
            EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK);
            // A null record does nothing at all, not even leave the first state.
            EXPECT_EQ(road.api().InitialisationXML(0, nullptr), 0);
            EXPECT_EQ(road.open("s.xml"), XML_RETOUR_NOK);

            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            writeFile("out.txt", "old");
            StderrCapture capture;
            EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK);
            EXPECT_TRUE(traced(capture.text(), "\nXML: C_RunXML::projection\n\nXML: ERR SEQ"));
            EXPECT_EQ(readFile("out.txt"), "old") << "a refused projection leaves the target as it was";
        },
        install.path());
}

TEST(WorkflowCatalogue, ReinitialisationReleasesTheSourceAndRereadsTheTemplates) {
    TempInstall install;
    install.writeIni(kTraceOn);
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "a"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    runInChild(
        [&] {
            Road road(install);
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            // Seen only after the next initialisation.
            install.addModele("b.xsl", modeleXsl(1, "1", 2, "b"));
            ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
            EXPECT_EQ(road.listed(), (std::vector<int>{1}));

            // A null record keeps the catalogue and the open source.
            EXPECT_EQ(road.api().InitialisationXML(0, nullptr), 0);
            EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);

            StderrCapture capture;
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            const std::string text = capture.text();
            EXPECT_TRUE(traced(text, "\nXML: ------- REinitialisation"));
            EXPECT_TRUE(traced(text, "\nXML: Destruction de " + install.modelesDir() + "a.xsl"));
            EXPECT_TRUE(traced(text, "\nXML: Destruction de " + install.file("s.xml")));
            EXPECT_TRUE(traced(text, "\nXML: C_RunXML::initialisation => return XML_RETOUR_OK\n"));
            EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK) << "no source after a re-initialisation";

            ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
            EXPECT_EQ(road.listed(), (std::vector<int>{1, 2}));
        },
        install.path());
}

TEST(WorkflowCatalogue, InitialisationCleansOldCopiesOutOfWork) {
    TempInstall install;
    const std::vector<std::string> stale = {"OLD.XSL.fr", "old.xsl.de", "XML_TMP_TRADSOURCE.TRD.fr", "x.trd.",
                                            "A.XSL.B.XSL.fr"};
    const std::vector<std::string> kept = {"keep.txt", "NOEXT.XSL", "project.dtd", "xsl.fr"};
    for (const std::string &name : stale) writeFile(install.workDir() + name, "x");
    for (const std::string &name : kept) writeFile(install.workDir() + name, "x");
    runInChild(
        [&] {
            Road road(install);
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            for (const std::string &name : stale) EXPECT_FALSE(exists(install.workDir() + name)) << name;
            for (const std::string &name : kept) EXPECT_TRUE(exists(install.workDir() + name)) << name;
        },
        install.path());
}

TEST(WorkflowCatalogue, AnEmptyOrMissingModelesGivesAnEmptyCatalogue) {
    for (bool modelesDir : {true, false}) {
        SCOPED_TRACE(modelesDir ? "empty Modeles/" : "no Modeles/");
        TempInstall::Options options;
        options.modelesDir = modelesDir;
        TempInstall install(options);
        writeFile(install.file("s.xml"), sourceXml(1, "1"));
        runInChild(
            [&] {
                Road road(install);
                ASSERT_EQ(road.init(), XML_RETOUR_OK);
                EXPECT_EQ(road.open("s.xml"), XML_ERR_AUCUN_FORMAT_POSSIBLE);
                EXPECT_EQ(road.formats()[0], 1);
                EXPECT_EQ(road.formats()[1], 0);
            },
            install.path());
    }
}

}  // namespace
