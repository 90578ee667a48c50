// Start and stop of libxml2 and xmlsec with OpenSSL: silent when all is
// well, and the libraries usable again after a stop and a new start.
#include "frame/Trace.h"
#include "support/TestSupport.h"
#include "xml/Libraries.h"

#include <libxml/parser.h>
#include <xmlsec/xmlsec.h>

#include <cstring>

namespace orvane::test {
namespace {

bool parses(const char *xml) {
    xmlDocPtr doc = xmlReadMemory(xml, static_cast<int>(std::strlen(xml)), "t.xml", nullptr, XML_PARSE_NONET);
    bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

TEST(XmlLibraries, StartStopAndStartAgain) {
    runInChild([] {
        g_iDebug = 1;
        StderrCapture capture;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(startXmlLibraries());
            // The version check of xmlsec stays satisfied by the loaded library.
            EXPECT_EQ(xmlSecCheckVersionExt(1, 2, 24, xmlSecCheckVersionABICompatible), 1);
            EXPECT_TRUE(parses("<r><a/></r>"));
            stopXmlLibraries();
            EXPECT_TRUE(parses("<r/>"));  // libxml2 starts itself again on use
        }
        EXPECT_EQ(capture.text(), "");
    });
}

TEST(XmlLibraries, StopWithoutAStartIsHarmless) {
    runInChild([] {
        stopXmlLibraries();
        EXPECT_TRUE(startXmlLibraries());
        stopXmlLibraries();
    });
}

}  // namespace
}  // namespace orvane::test
