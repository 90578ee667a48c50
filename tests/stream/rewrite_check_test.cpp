// The check of a streaming rewrite's input and copy: it reads names as a
// reader with namespaces does, and entities as the copy reads them (an
// external one beside the document is read, one out of its folder refused),
// so that a copy is checked sound exactly when it reads back.
#include "stream/FileTranslation.h"
#include "stream/StreamFixtures.h"

#include <orvane/Orvane_lib.h>

#include <filesystem>
#include <string>

using namespace orvane::test;

namespace {

TEST(RewriteCheck, AcceptsWhatReadsBackAndRefusesTheRest) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    writeFile(dir.file("beside.txt"), "outside");
    writeFile(dir.file("data/inside.txt"), "inside");
    struct Case {
        const char *name;
        std::string input;
        int code;
        std::string copied;  // in the copy, when there is one
    } cases[] = {
        {"a name of two colons", "<r a:b:1=''/>", XML_ERR_FICHIER_MAL_FORME, ""},
        {"an undeclared prefix, as before", "<p:r/>", XML_RETOUR_OK, "<p:r/>"},
        {"an internal entity", "<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", XML_RETOUR_OK, "<r>x</r>"},
        {"an external entity beside the document", "<!DOCTYPE r [<!ENTITY e SYSTEM 'inside.txt'>]><r>&e;</r>",
         XML_RETOUR_OK, "<r>inside</r>"},
        {"an external entity out of its folder", "<!DOCTYPE r [<!ENTITY e SYSTEM '../beside.txt'>]><r>&e;</r>",
         XML_ERR_FICHIER_MAL_FORME, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.file("data/in.xml"), output = dir.file("out.xml");
        std::filesystem::remove(output);
        writeFile(input, c.input);
        EXPECT_EQ(translateFile(input.c_str(), output.c_str()), c.code);
        if (!c.copied.empty()) {
            EXPECT_NE(readFile(output).find(c.copied), std::string::npos) << readFile(output);
        }
    }
}

}  // namespace
