// Validation of translated copies whose sources carry their DTD inline:
// the copy keeps the internal subset, so it validates as its source does,
// with the subset's defaults and entities, and the projection reads it.
#include "WorkflowFixture.h"
#include "support/Deployment.h"

using namespace orvane::test;

namespace {

const char kTemplateSubset[] =
    "<!DOCTYPE xsl:stylesheet [\n"
    "<!ELEMENT xsl:stylesheet ANY><!ATTLIST xsl:stylesheet version CDATA #REQUIRED\n"
    "  xmlns:xsl CDATA #FIXED 'http://www.w3.org/1999/XSL/Transform'>\n"
    "<!ELEMENT xsl:output EMPTY><!ATTLIST xsl:output method CDATA #IMPLIED encoding CDATA #IMPLIED>\n"
    "<!ELEMENT xsl:param EMPTY><!ATTLIST xsl:param name CDATA #REQUIRED select CDATA #IMPLIED>\n"
    "<!ELEMENT orv:infos ANY><!ATTLIST orv:infos xmlns:orv CDATA #FIXED 'urn:orvane:template'>\n"
    "<!ELEMENT XML_InfosGenerales ANY><!ELEMENT application (#PCDATA)><!ELEMENT formatSortie (#PCDATA)>\n"
    "<!ELEMENT typeFichier (#PCDATA)><!ELEMENT version (#PCDATA)>\n"
    "<!ELEMENT xsl:template ANY><!ATTLIST xsl:template match CDATA #IMPLIED>\n"
    "<!ELEMENT xsl:value-of EMPTY><!ATTLIST xsl:value-of select CDATA #REQUIRED>\n"
    "]>";

// The source's subset declares an entity holding a translation code, a
// default and an ID.
const char kSourceSubset[] =
    "<!DOCTYPE Projet [\n"
    "<!ELEMENT Projet (XML_InfosGenerales, item*)>\n"
    "<!ELEMENT XML_InfosGenerales (application, typeFichier, version)>\n"
    "<!ELEMENT application (#PCDATA)><!ELEMENT typeFichier (#PCDATA)><!ELEMENT version (#PCDATA)>\n"
    "<!ELEMENT item (#PCDATA)><!ATTLIST item unit CDATA 'kg' id ID #IMPLIED>\n"
    "<!ENTITY name '@P1'>\n"
    "]>";

std::string withSubset(const std::string &xml, const std::string &subset) {
    std::size_t end = xml.find("?>") + 2;
    return xml.substr(0, end) + "\n" + subset + xml.substr(end);
}

TEST(WorkflowInlineDtd, TranslatedCopiesValidateAgainstTheirOwnSubset) {
    TempInstall install;
    install.addModele("a.xsl", withSubset(modeleXsl(1, "1", 1, "<xsl:value-of select=\"//item\"/>"), kTemplateSubset));
    writeFile(install.file("valid.xml"), withSubset(sourceXml(1, "1", "<item id=\"i1\">&name;</item>"), kSourceSubset));
    writeFile(install.file("invalid.xml"), withSubset(sourceXml(1, "1", "<other/>"), kSourceSubset));
    runInChild(
        [&] {
            Road road(install);
            road.language("fr", {{"P1", "article"}});
            ASSERT_EQ(road.init(true), XML_RETOUR_OK);
            ASSERT_EQ(road.open("valid.xml"), XML_RETOUR_OK);
            EXPECT_EQ(road.listed(), (std::vector<int>{1})) << "the template validates after translation too";
            const std::string copy = readFile(runFolderIn(install.workDir()) + "XML_TMP_TRADSOURCE.TRD.fr");
            EXPECT_NE(copy.find("<!ATTLIST item unit CDATA \"kg\">"), std::string::npos) << escaped(copy);
            EXPECT_NE(copy.find("<item id=\"i1\">article</item>"), std::string::npos) << escaped(copy);
            ASSERT_EQ(road.project(install.file("out.txt"), 1), XML_RETOUR_OK);
            EXPECT_EQ(readFile(install.file("out.txt")), "article");

            // The subset is what the copy is validated against: it still refuses.
            EXPECT_EQ(road.open("invalid.xml"), XML_ERR_FICHIER_TRADUIT_MAL_FORME);
        },
        install.path());
}

}  // namespace
