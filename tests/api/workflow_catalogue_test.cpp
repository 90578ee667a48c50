// The catalogue built by ORVANE_InitialisationXML, seen through the formats
// that an opening lists: which templates are catalogued, in
// which order, duplicates, the twentieth slot, the sequence states,
// re-initialisation and the cleaning of Work/.
#include "WorkflowFixture.h"

#include <filesystem>

using namespace orvane::test;

namespace {

// The expected order 2, 1, 3 is made of format numbers, not positions: a.XSL carries format 2 and
// b.xsl format 1, so sorting by name puts 2 first. Version 1.0 of c.xsl matches the source's 1.
// Formats 4 and 5 stay out because of the extensions .xslt and .txt, although their contents would
// match.
TEST(WorkflowCatalogue, TemplatesAreCataloguedByNameWithTheirHeaders) {
    TempInstall install;
    // Found in name order, without regard to the case of ".xsl".
    addModeles(install, {{"b.xsl", 7, "1", 1, "b"},
                         {"a.XSL", 7, "1", 2, "a"},
                         {"c.xsl", 7, "1.0", 3, "c"},
                         {"d.xslt", 7, "1", 4, "d"},
                         {"e.txt", 7, "1", 5, "e"}});
    install.addModele("f.xsl", "<xsl:stylesheet");                                    // not well-formed
    install.addModele("g.xsl", modeleXsl(0, "1", 6, "g"));                            // type 0
    install.addModele("h.xsl", "<r><XML_InfosGenerales><typeFichier>7</typeFichier>"  // no format
                               "<version>1</version></XML_InfosGenerales></r>");
    // This template is well-formed and complete, but its type 8 differs from the source's 7, so
    // format 9 must not be listed.
    install.addModele("i.xsl", modeleXsl(8, "1", 9, "i"));  // another type
    writeFile(install.file("s.xml"), sourceXml(7, "1"));
    drive(install, [&](Road &road) {
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        // The first element is the type read from the source's header; the listed formats come
        // later in the array.
        EXPECT_EQ(road.formats()[0], 7);
        EXPECT_EQ(road.listed(), (std::vector<int>{2, 1, 3}));
    });
}

TEST(WorkflowCatalogue, DuplicatesKeepTheFirstFound) {
    TempInstall install;
    addModeles(install, {{"a.xsl", 7, "1", 2, "first"},
                         {"b.xsl", 7, "1.0", 2, "second"},  // same format, type and version
                         {"c.xsl", 7, "1.00", 3, "other format"},
                         {"d.xsl", 7, "1.1", 2, "other version"},
                         {"e.xsl", 9, "1", 2, "other type"}});
    writeFile(install.file("s.xml"), sourceXml(7, "1"));
    drive(install, [&](Road &road) {
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        // Version 1.0 equals 1, so b.xsl repeats a.xsl's format, type and version and is dropped.
        // Format 3 stays because a different format is no duplicate, even with version 1.00.
        // Version 1.1 and type 9 do not match this source, so d.xsl and e.xsl add no further 2 to
        // the list.
        EXPECT_EQ(road.listed(), (std::vector<int>{2, 3}));
        // The list alone cannot tell which of the two templates with format 2 was kept; the
        // projected text can.
        ASSERT_EQ(road.project("out.txt", 2), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "first");
    });
}

TEST(WorkflowCatalogue, TheTwentyFirstTemplateIsLeftOut) {
    TempInstall install;
    for (int format = 1; format <= 21; ++format) {
        char name[16];
        // The two-digit padding makes name order equal to number order: t02 sorts before t10, so
        // t21 is found last and is the one without a slot.
        std::snprintf(name, sizeof name, "t%02d.xsl", format);
        install.addModele(name, modeleXsl(4, "2", format, "f" + std::to_string(format)));
    }
    writeFile(install.file("s.xml"), sourceXml(4, "2"));
    drive(install, [&](Road &road) {
        // The twenty-first is catalogued, but no slot is left for it.
        ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        std::vector<int> expected;
        for (int format = 1; format <= 20; ++format) expected.push_back(format);
        // The second element is the number of formats listed, here the full twenty.
        EXPECT_EQ(road.formats()[1], 20);
        EXPECT_EQ(road.listed(), expected);
        EXPECT_EQ(road.project("out.txt", 20), XML_RETOUR_OK);
        EXPECT_EQ(readFile("out.txt"), "f20");
        // A source is open at this point, so the refusal carries the code for an unsupported
        // format and not the sequence error XML_RETOUR_NOK.
        EXPECT_EQ(road.project("out.txt", 21), XML_ERR_FORMAT_CHOISI_NON_SOUTENU);
    });
}

TEST(WorkflowCatalogue, SequenceErrorsBeforeACatalogueAndBeforeASource) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "a"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        // No catalogue yet.
        EXPECT_EQ(road.open("s.xml"), XML_RETOUR_NOK);
        EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK);
        // A null record does nothing at all, not even leave the first state.
        EXPECT_EQ(road.api().InitialisationXML(0, nullptr), 0);
        // The same refusal as before the null call shows that the call did not count as an
        // initialisation.
        EXPECT_EQ(road.open("s.xml"), XML_RETOUR_NOK);

        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        writeFile("out.txt", "old");
        // The catalogue now exists but no source has been opened, which is the second state that
        // refuses a projection. The old content is there to reveal a target truncated or removed
        // before the refusal.
        EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK);
        EXPECT_EQ(readFile("out.txt"), "old") << "a refused projection leaves the target as it was";
    });
}

TEST(WorkflowCatalogue, ReinitialisationReleasesTheSourceAndRereadsTheTemplates) {
    TempInstall install;
    install.addModele("a.xsl", modeleXsl(1, "1", 1, "a"));
    writeFile(install.file("s.xml"), sourceXml(1, "1"));
    drive(install, [&](Road &road) {
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        // Seen only after the next initialisation.
        install.addModele("b.xsl", modeleXsl(1, "1", 2, "b"));
        // b.xsl has the type and version of the source, so only the age of the catalogue keeps
        // format 2 out of this list.
        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        EXPECT_EQ(road.listed(), (std::vector<int>{1}));

        // A null record keeps the catalogue and the open source.
        EXPECT_EQ(road.api().InitialisationXML(0, nullptr), 0);
        EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_OK);

        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        // Unlike the null call above, a real initialisation closes the source, so the file has to
        // be opened again before the next projection.
        EXPECT_EQ(road.project("out.txt", 1), XML_RETOUR_NOK) << "no source after a re-initialisation";

        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
        EXPECT_EQ(road.listed(), (std::vector<int>{1, 2}));
    });
}

TEST(WorkflowCatalogue, InitialisationCleansOldCopiesOutOfWork) {
    TempInstall install;
    // Each of these names holds .xsl. or .trd. in upper or lower case, and the last dot may have
    // nothing after it, as in x.trd. with its empty language.
    const std::vector<std::string> stale = {"OLD.XSL.fr", "old.xsl.de", "XML_TMP_TRADSOURCE.TRD.fr", "x.trd.",
                                            "A.XSL.B.XSL.fr"};
    // The near misses: NOEXT.XSL has no dot after the extension, and xsl.fr has none before it. A
    // broader match would delete files that belong to the project.
    const std::vector<std::string> kept = {"keep.txt", "NOEXT.XSL", "project.dtd", "xsl.fr"};
    for (const std::string &name : stale) writeFile(install.workDir() + name, "x");
    for (const std::string &name : kept) writeFile(install.workDir() + name, "x");
    drive(install, [&](Road &road) {
        // No source is opened here, so the initialisation alone must do the cleaning.
        ASSERT_EQ(road.init(), XML_RETOUR_OK);
        for (const std::string &name : stale) EXPECT_FALSE(exists(install.workDir() + name)) << name;
        for (const std::string &name : kept) EXPECT_TRUE(exists(install.workDir() + name)) << name;
    });
}

TEST(WorkflowCatalogue, AnEmptyOrMissingModelesGivesAnEmptyCatalogue) {
    for (bool modelesDir : {true, false}) {
        SCOPED_TRACE(modelesDir ? "empty Modeles/" : "no Modeles/");
        TempInstall::Options options;
        options.modelesDir = modelesDir;
        TempInstall install(options);
        writeFile(install.file("s.xml"), sourceXml(1, "1"));
        drive(install, [&](Road &road) {
            // A missing folder is no error for the initialisation; the lack of templates only
            // shows when a source is opened.
            ASSERT_EQ(road.init(), XML_RETOUR_OK);
            EXPECT_EQ(road.open("s.xml"), XML_ERR_AUCUN_FORMAT_POSSIBLE);
            // The header is read even with nothing to match it against, so the type 1 is reported
            // beside a count of 0.
            EXPECT_EQ(road.formats()[0], 1);
            EXPECT_EQ(road.formats()[1], 0);
        });
    }
}

}  // namespace
