// The shared object exports exactly the 32 functions of the public header.
#include "support/TestSupport.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

// Checks which functions the staged shared libraries make visible to a host, by listing their
// dynamic symbols with nm and comparing the set of names with an expected one. A pipe that cannot
// be opened, or an nm that prints nothing, yields an empty set, so a caller recognises a failed
// listing by its emptiness. Because whole sets are compared, both a missing function and an extra
// exported symbol fail a test, while the order of the names plays no part.
std::set<std::string> definedDynamicSymbols(const std::string &library) {
    std::set<std::string> names;
    // The posix format puts the name first on each line, which the cut at the first space below
    // relies on; --defined-only leaves out the symbols a library merely imports.
    std::string command = "nm -D --defined-only --format=posix '" + library + "' 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        names.insert(text.substr(0, text.find(' ')));
    }
    pclose(pipe);
    return names;
}

TEST(ExportsTest, OnlyTheThirtyTwoFunctionsOfTheHeader) {
    const std::set<std::string> expected = {
        "ORVANE_Init",
        "ORVANE_InitEx",
        "ORVANE_Close",
        "ORVANE_SetLanguage",
        "ORVANE_SetBackupLanguages",
        "ORVANE_AddDico",
        "ORVANE_AddDicoEx",
        "ORVANE_Ansi_To_UTF8",
        "ORVANE_ParseAndTranslate",
        "ORVANE_FileModifications",
        "ORVANE_FileModificationsEx",
        "ORVANE_XPath_GetInt",
        "ORVANE_XPath_GetStrings",
        "ORVANE_XPath_Open",
        "ORVANE_XPath_GetIntEx",
        "ORVANE_XPath_Close",
        "ORVANE_XPath_GetString",
        "ORVANE_XPath_OpenEx",
        "ORVANE_XPath_GetStringEx",
        "ORVANE_InitialisationXML",
        "ORVANE_OuvertureTraductionXML",
        "ORVANE_OuvertureTraductionExXML",
        "ORVANE_ProjectionXML",
        "ORVANE_ProjectXML",
        "ORVANE_ProjectBufferXML",
        "ORVANE_ProjectNotTranslatedBufferXML",
        "ORVANE_TranslateBufferXML",
        "ORVANE_FreeBufferXML",
        "ORVANE_DecryptTranslateProjectXML",
        "ORVANE_DecryptTranslateProjectXMLEx",
        "ORVANE_DecryptProjectXML",
        "ORVANE_DecryptProjectXMLEx",
    };
    std::set<std::string> actual = definedDynamicSymbols(orvane::test::stageDir() + "/libOrvane_lib.so");
    // An empty set would also fail the comparison, but as 32 missing names; stopping here shows
    // that the listing itself failed.
    ASSERT_FALSE(actual.empty()) << "nm found no symbols";
    EXPECT_EQ(actual, expected);
}

TEST(ExportsTest, CompanionsExportOnlyTheirContracts) {
    EXPECT_EQ(definedDynamicSymbols(orvane::test::stageDir() + "/lexiconLib.so"),
              (std::set<std::string>{"LX_API_translateBufferUTF8", "LX_API_it_SetLanguageID",
                                     "LX_API_it_SetBackupLanguages", "LX_API_addDicoMapEx"}));
    EXPECT_EQ(definedDynamicSymbols(orvane::test::stageDir() + "/CharsetBridge.so"),
              (std::set<std::string>{"UTF8ToCodepageLen", "CodepageToUTF8Len", "ReleaseString"}));
}

}  // namespace
