// Start and stop, language, backup languages, dictionaries and the host to
// UTF-8 conversion, through the built library of a temporary installation.
#include "support/TestSupport.h"

#include <cstring>

namespace orvane::test {
namespace {

// The raw string opens directly on the XML declaration because a declaration is accepted only at
// the very first byte of a document; a line break after the opening parenthesis would make the
// file malformed. The tests here check the answers to adding it, so its single unit is never
// looked up.
const char kDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xliff version="1.2"><file source-language="en" target-language="fr"><body>
<trans-unit id="P1"><source>Yes</source><target>Oui</target></trans-unit>
</body></file></xliff>
)";

// The slash matters: the value is taken as a path in the installation, while a bare name would go
// through the loader's search. The key overrides the default name that
// DefaultCompanionNamesAreFoundBesideTheLibrary relies on.
std::string byPath() { return "[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n"; }

// The test double of both companions, without the n-th of their seven functions.
std::string fakeCompanion(int omitted) {
    // The number is the position of the function left out, so fakeCompanion(3) names
    // fake_companion_3.so, the double that lacks the third function.
    return stageDir() + "/../test-doubles/fake_companion_" + std::to_string(omitted) + ".so";
}

// A fresh process with the library of `install` loaded; the current
// directory is a scratch folder.
void withLibrary(const TempInstall &install, const std::function<void(const Api &)> &body) {
    // Since the child's current directory is not the installation, the ini and the companions have
    // to be found from the place of the library. Files that a body names without a folder, such as
    // items.xml, land here.
    TempDir cwd;
    runInChild(
        [&] {
            // Loaded until the process ends, as a host keeps it: unloading it
            // would orphan what libxml2 and OpenSSL hold for the whole process.
            static LoadedLibrary *library = nullptr;
            // The object is deliberately never deleted, so its destructor cannot unload the
            // library; the static pointer keeps it reachable until the process ends.
            library = new LoadedLibrary(install.libraryPath());
            // A failed assertion returns from this lambda, so the body never calls through the
            // function table of a library that did not load.
            ASSERT_TRUE(library->loaded());
            body(library->api());
        },
        cwd.path());
}

// Fills every byte with 0xFF, so the record starts with no zero field and no terminated message. A
// code or text that a test then finds in it was written by the library, not left over from a
// zeroed record.
T_ErrorReport dirtyReport() {
    T_ErrorReport report;
    std::memset(&report, 0xFF, sizeof report);
    return report;
}

TEST(StartAndStop, InitWithTheCompanionsStartsEverything) {
    TempInstall install;
    install.writeIni(byPath());
    withLibrary(install, [](const Api &api) {
        EXPECT_EQ(api.Init(), 1);
        EXPECT_EQ(api.Close(), 1);
        EXPECT_EQ(api.Init(), 1);  // and a start after a stop works again
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1);
    });
}

TEST(StartAndStop, DefaultCompanionNamesAreFoundBesideTheLibrary) {
    TempInstall install;  // no Orvane.ini at all
    withLibrary(install, [](const Api &api) {
        EXPECT_EQ(api.InitEx(), 1);
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1);
    });
}

TEST(StartAndStop, InitWithoutCompanionsFailsButStartsTheXmlLibraries) {
    TempInstall::Options options;
    options.companions = false;
    TempInstall install(options);
    install.writeIni(byPath());
    withLibrary(install, [](const Api &api) {
        EXPECT_EQ(api.Init(), 0);
        // The XML libraries were started all the same.
        writeFile("items.xml", "<r><i/><i/><i/></r>");
        // Starting from -1 shows that the 3 comes from the call: the document just written holds
        // three i elements under r.
        int count = -1;
        // The pointer is checked first because calling through a null one would crash the child
        // instead of reporting a failure.
        ASSERT_NE(api.XPath_GetInt, nullptr);
        EXPECT_EQ(api.XPath_GetInt("items.xml", "count(/r/i)", &count), 1);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(api.InitEx(), 0);
        // With the start failed, the language call still fills the whole record: the general
        // failure code and a general message, not one that names the companions. Close answers 1
        // even after such a start.
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.SetLanguage("fr", "fr", 0, &report), 0);
        EXPECT_EQ(report.m_iCode, XML_RETOUR_NOK);
        EXPECT_STREQ(report.m_szMessage, "Autre erreur");
        EXPECT_EQ(api.Close(), 1);
    });
}

TEST(StartAndStop, InitExLoadsTheCompanionsOnly) {
    TempInstall install;
    install.writeIni(byPath());
    withLibrary(install, [](const Api &api) { EXPECT_EQ(api.InitEx(), 1); });
}

TEST(StartAndStop, CloseBeforeAnyInitAnswersOne) {
    TempInstall install;
    withLibrary(install, [](const Api &api) { EXPECT_EQ(api.Close(), 1); });
}

TEST(StartAndStop, EachMissingCompanionFunctionFailsTheStart) {
    for (int omitted = 1; omitted <= 7; ++omitted) {
        SCOPED_TRACE(omitted);
        TempInstall::Options options;
        // The real companions are left out so that their file names are free for the doubles.
        options.companions = false;
        TempInstall install(options);
        // Without this check a double that was never built would go unnoticed: the start would
        // fail for want of the file, and the expected 0 would be met for the wrong reason.
        ASSERT_TRUE(exists(fakeCompanion(omitted))) << fakeCompanion(omitted);
        // The same double is installed under both names. Whichever companion is asked for the
        // omitted function, it is absent there, while the other six can be found.
        install.addLibrary(fakeCompanion(omitted), "lexiconLib.so");
        install.addLibrary(fakeCompanion(omitted), "CharsetBridge.so");
        install.writeIni(byPath());
        withLibrary(install, [](const Api &api) {
            EXPECT_EQ(api.Init(), 0);
            EXPECT_EQ(api.InitEx(), 0);
            T_ErrorReport report = dirtyReport();
            EXPECT_EQ(api.SetBackupLanguages("en", &report), 0);
            EXPECT_EQ(report.m_iCode, XML_RETOUR_NOK);
        });
    }
}

TEST(Language, ReportsOfTheLanguageExports) {
    TempInstall install;
    install.writeIni(byPath());
    withLibrary(install, [](const Api &api) {
        T_ErrorReport report = dirtyReport();
        // Before the start: the companions' functions are not there yet.
        EXPECT_EQ(api.SetLanguage("fr", "fr", 0, &report), 0);
        EXPECT_EQ(report.m_iCode, XML_RETOUR_NOK);
        ASSERT_EQ(api.Init(), 1);
        const struct {
            const char *name;
            const char *codePageLanguage;
            const char *languageId;
            int answer;
            int code;
        } cases[] = {
            {"set", "fr", "fr", 1, XML_RETOUR_OK},
            {"empty code page language", "", "fr", 0, XML_RETOUR_NOK},
            {"empty identifier", "fr", "", 0, XML_RETOUR_NOK},
            {"null code page language", nullptr, "fr", 0, XML_RETOUR_NOK},
            {"null identifier", "fr", nullptr, 0, XML_RETOUR_NOK},
        };
        // The record is dirtied again for each row, so a code left by the row before cannot
        // satisfy the check. Empty and null texts are refused alike, for either of the two
        // languages.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            report = dirtyReport();
            EXPECT_EQ(api.SetLanguage(c.codePageLanguage, c.languageId, 1, &report), c.answer);
            EXPECT_EQ(report.m_iCode, c.code);
        }
        // A success without a record cannot be told from a failure.
        EXPECT_EQ(api.SetLanguage("fr", "fr", 0, nullptr), 0);
        report = dirtyReport();
        EXPECT_EQ(api.SetBackupLanguages("en, de", &report), 1);
        EXPECT_EQ(report.m_iCode, XML_RETOUR_OK);
        // An empty list is a valid request and answers 1, whereas a null pointer is refused.
        EXPECT_EQ(api.SetBackupLanguages("", &report), 1);
        EXPECT_EQ(api.SetBackupLanguages(nullptr, &report), 0);
        EXPECT_EQ(report.m_iCode, XML_RETOUR_NOK);
    });
}

TEST(Language, DictionariesAddedOrRefused) {
    TempInstall install;
    install.writeIni(byPath());
    // The file name has to be the name and the extension that AddDico receives apart: "fr" and
    // "xlf" make fr.xlf in the folder given as root.
    writeFile(install.file("fr.xlf"), kDictionary);
    withLibrary(install, [&](const Api &api) {
        ASSERT_EQ(api.Init(), 1);
        T_ErrorReport report = dirtyReport();
        const std::string root = install.path();
        EXPECT_EQ(api.AddDico(root.c_str(), "fr", "xlf", "fr", &report), 1);
        EXPECT_EQ(report.m_iCode, XML_RETOUR_OK);
        EXPECT_EQ(api.AddDicoEx(root.c_str(), "fr", "xlf", "fr", &report, 1), 1);
        EXPECT_EQ(report.m_iCode, XML_RETOUR_OK);

        report = dirtyReport();
        EXPECT_EQ(api.AddDicoEx(root.c_str(), "missing", "xlf", "fr", &report, 0), 0);
        EXPECT_EQ(report.m_iCode, XML_ERR_DICTIONNAIRE_INACCESSIBLE);
        // The literal is cut after \xE9 because a hexadecimal escape takes in every hexadecimal
        // digit that follows; joined to "cifi", the c would become part of the escape. The message
        // is in single-byte text, not UTF-8.
        EXPECT_STREQ(report.m_szMessage, "Dictionnaire sp\xE9"
                                         "cifi\xE9 inaccessible.");

        // Each round nulls one argument: 0 the folder, 1 the name, 2 the extension, 3 the
        // language. The other three stay valid, so the refusal can be due to nothing else.
        for (int nullAt = 0; nullAt < 4; ++nullAt) {
            SCOPED_TRACE(nullAt);
            const char *texts[4] = {root.c_str(), "fr", "xlf", "fr"};
            texts[nullAt] = nullptr;
            report = dirtyReport();
            EXPECT_EQ(api.AddDico(texts[0], texts[1], texts[2], texts[3], &report), 0);
            EXPECT_EQ(report.m_iCode, XML_RETOUR_NOK);
            EXPECT_EQ(api.AddDicoEx(texts[0], texts[1], texts[2], texts[3], &report, 1), 0);
        }
    });
}

TEST(Conversion, AnsiToUtf8AnswersBySizeOfTheDestination) {
    TempInstall install;
    install.writeIni(byPath());
    withLibrary(install, [](const Api &api) {
        ASSERT_EQ(api.Init(), 1);
        T_ErrorReport report{};
        ASSERT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1);
        // Three bytes in Windows-1252. Each é becomes two bytes in UTF-8 and the t stays one,
        // hence 2 + 1 + 2 = 5.
        const std::string source = "\xE9t\xE9";  // "été": 5 bytes of UTF-8
        const struct {
            const char *name;
            int size;
            int answer;
            bool written;
        } cases[] = {
            {"size query", 0, 1, false},
            {"exact fit", 5, 1, true},
            {"one byte short", 4, 0, false},
            {"roomy", 12, 1, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            char destination[12];
            std::memset(destination, '#', sizeof destination);
            int length = -1;
            // The length comes back as 5 in every row, also when the call answers 0 because only 4
            // bytes were offered. A caller can therefore ask with size 0, allocate, and call
            // again.
            EXPECT_EQ(api.Ansi_To_UTF8(source.data(), 3, destination, &length, c.size), c.answer);
            EXPECT_EQ(length, 5);
            // No terminating NUL after the copied bytes.
            std::string expected = c.written ? "\xC3\xA9t\xC3\xA9" + std::string(7, '#') : std::string(12, '#');
            EXPECT_BYTES_EQ(expected, std::string(destination, sizeof destination));
        }
        // The code page follows the language.
        ASSERT_EQ(api.SetLanguage("ru", "ru", 0, &report), 1);
        char destination[8] = {};
        int length = 0;
        // The byte C0 is the Cyrillic А (U+0410) in Windows-1251, D0 90 in UTF-8. Under the French
        // code page it would be À and give C3 80, so the result shows which page was used.
        EXPECT_EQ(api.Ansi_To_UTF8("\xC0", 1, destination, &length, 8), 1);
        EXPECT_BYTES_EQ("\xD0\x90", std::string(destination, static_cast<std::size_t>(length)));
    });
}

TEST(Conversion, AnsiToUtf8RefusesWhatItCannotConvert) {
    TempInstall install;
    install.writeIni(byPath());
    withLibrary(install, [](const Api &api) {
        char destination[8] = "unset";
        int length = -3;
        // Before any language: the value at the length pointer stays as it was.
        EXPECT_EQ(api.Ansi_To_UTF8("abc", 3, destination, &length, 8), 0);
        EXPECT_EQ(length, -3);

        ASSERT_EQ(api.Init(), 1);
        T_ErrorReport report{};
        ASSERT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1);
        // With a language set, the refusals come from the arguments alone: no bytes, a null
        // source, a null length pointer. The length keeps its -3 throughout, unlike a destination
        // that is too small, where the needed size is reported.
        EXPECT_EQ(api.Ansi_To_UTF8("abc", 0, destination, &length, 8), 0);
        EXPECT_EQ(api.Ansi_To_UTF8(nullptr, 3, destination, &length, 8), 0);
        EXPECT_EQ(api.Ansi_To_UTF8("abc", 3, destination, nullptr, 8), 0);
        EXPECT_EQ(length, -3);
        // A null destination that claims room: nothing is written anywhere.
        EXPECT_EQ(api.Ansi_To_UTF8("abc", 3, nullptr, &length, 8), 0);
        EXPECT_STREQ(destination, "unset");
    });
}

}  // namespace
}  // namespace orvane::test
