// The example project of examples/ run through the whole road, as the demo
// runs it: its templates installed, French and German dictionaries, both
// data files opened and projected.
#include "WorkflowFixture.h"

#include <filesystem>

using namespace orvane::test;

namespace {

TEST(WorkflowExamples, TheExampleProjectProjectsInTwoLanguages) {
    TempInstall install;
    // The copy expects a flat folder: copy_file throws on a subdirectory, and also when the target
    // already exists.
    for (const auto &entry : std::filesystem::directory_iterator(sourceDir() + "/examples/Modeles"))
        std::filesystem::copy_file(entry.path(), install.modelesDir() + entry.path().filename().string());
    std::filesystem::copy_file(sourceDir() + "/examples/project/survey.dtd", install.workDir() + "survey.dtd");
    const std::string survey = sourceDir() + "/examples/project/survey.xml";
    const std::string maintenance = sourceDir() + "/examples/project/maintenance.xml";
    // Some literals below are cut right after a hex escape, because such an escape takes in all
    // the hex digits that follow. Without the cut, the e after \xA9 would be read as part of the
    // escape.
    struct Case {
        const char *language;
        std::vector<std::string> surveyTexts;
        std::vector<std::string> maintenanceTexts;
    } cases[] = {
        {"fr",
         {"<title>Relev\xC3\xA9 de chantier, rez-de-chauss\xC3\xA9"
          "e</title>",
          "alt=\"Projet\"",
          "<th>Pi\xC3\xA8"
          "ce</th>",
          "<td>Cuisine</td>"},
         {"Journal de maintenance", "Entretien de la chaudi\xC3\xA8re"}},
        {"de",
         {"<title>Baustellenaufnahme, Erdgeschoss</title>", "alt=\"Projekt\"", "<th>Raum</th>",
          "<td>K\xC3\xBC"
          "che</td>"},
         {"Wartungsprotokoll", "Kesselwartung"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        drive(install, [&](Road &road) {
            road.start();
            T_ErrorReport report{};
            ASSERT_EQ(road.api().SetLanguage(c.language, c.language, 0, &report), 1);
            // The dictionary's name and its extension are passed apart: for French, the name is
            // demo.fr and the extension xlf.
            const std::string dictionary = std::string("demo.") + c.language;
            ASSERT_EQ(road.api().AddDico((sourceDir() + "/examples/dictionaries").c_str(), dictionary.c_str(), "xlf",
                                         c.language, &report),
                      1);
            ASSERT_TRUE(road.catalogueThenOpen(survey));
            EXPECT_EQ(road.formats()[0], 10);
            EXPECT_EQ(road.listed(), (std::vector<int>{1, 2}));
            ASSERT_EQ(road.project("survey.html", 1, 1), XML_RETOUR_OK);
            const std::string html = readFile("survey.html");
            for (const std::string &text : c.surveyTexts) EXPECT_NE(html.find(text), std::string::npos) << text;
            // Translation codes start with an at sign, so one left in the page would be a code
            // that no dictionary entry replaced.
            EXPECT_EQ(html.find('@'), std::string::npos) << "every code translated";
            // The picture must have arrived in the current folder, beside the page, with the same
            // bytes as the one installed with the templates.
            EXPECT_EQ(readFile("logo.png"), readFile(install.modelesDir() + "logo.png"));
            ASSERT_EQ(road.project("survey.txt", 2, 0), XML_RETOUR_OK);

            // The second file is opened without a new initialisation, since one catalogue serves
            // both types. Format 1 is listed for type 10 and for type 20, and the source that is
            // open decides which template it names.
            ASSERT_EQ(road.open(maintenance), XML_RETOUR_OK);
            EXPECT_EQ(road.formats()[0], 20);
            EXPECT_EQ(road.listed(), (std::vector<int>{1}));
            ASSERT_EQ(road.project("maintenance.html", 1), XML_RETOUR_OK);
            for (const std::string &text : c.maintenanceTexts)
                EXPECT_NE(readFile("maintenance.html").find(text), std::string::npos) << text;
        });
    }
}

}  // namespace
