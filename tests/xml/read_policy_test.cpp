// Whose bytes a parse reads: a copy the library wrote itself is read without
// the attribute watch, and only that copy; the files it refers to, and every
// document from outside, still stop before an element beyond the limit.
#include "support/TestSupport.h"
#include "xml/MarkupScan.h"
#include "xml/ReadPolicy.h"
#include "xml/SaxParse.h"

#include <libxml/SAX2.h>

#include <string>

using orvane::test::TempDir;
using orvane::test::writeFile;
using orvane::xml::DocumentOrigin;
using orvane::xml::kMaxAttributes;

namespace {

std::string element(int i_iAttributes) {
    std::string text = "<e";
    for (int i = 0; i < i_iAttributes; ++i) text += " a" + std::to_string(i) + "=\"\"";
    return text + "/>";
}

TEST(ReadPolicy, WatchesAllButTheLibrarysOwnCopy) {
    const std::string inEntity = "<!DOCTYPE d [<!ENTITY big SYSTEM \"big.xml\">]>\n<d>&big;</d>\n";
    const struct {
        const char *name;
        std::string document;
        std::string entity;  // big.xml beside it
        DocumentOrigin origin;
        bool read;
    } cases[] = {
        {"at the limit, from outside", element(kMaxAttributes), "", DocumentOrigin::OUTSIDE, true},
        {"one more, from outside", element(kMaxAttributes + 1), "", DocumentOrigin::OUTSIDE, false},
        {"one more, the library's own copy", element(kMaxAttributes + 1), "", DocumentOrigin::OWN_COPY, true},
        {"one more in an entity of an outside document", inEntity, element(kMaxAttributes + 1), DocumentOrigin::OUTSIDE,
         false},
        {"one more in an entity of the library's own copy", inEntity, element(kMaxAttributes + 1),
         DocumentOrigin::OWN_COPY, false},
        {"at the limit in an entity of the library's own copy", inEntity, element(kMaxAttributes),
         DocumentOrigin::OWN_COPY, true},
    };
    xmlSAXHandler handler{};
    xmlSAXVersion(&handler, 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        writeFile(folder.file("doc.xml"), c.document);
        if (!c.entity.empty()) writeFile(folder.file("big.xml"), c.entity);
        const int answer = orvane::xml::parseFileWithSax(folder.file("doc.xml").c_str(), handler, nullptr, c.origin);
        EXPECT_EQ(answer == 0, c.read) << answer;
    }
}

}  // namespace
