// The translation manager over a test double of the translation library:
// loading by the ini paths, the function table, language, dictionaries,
// backup languages and the translation of one string.
#include "ManagerFixture.h"

#include <cstring>
#include <filesystem>

namespace orvane::test {
namespace {

// Fetches the one manager and loads its function table, which the language, dictionary and
// translation calls need first. EXPECT is used because an ASSERT cannot stand in a function that
// returns a value, so a failed load is recorded and the caller still gets the manager.
Translator &loadedManager() {
    Translator &manager = Translator::getInstance();
    EXPECT_TRUE(manager.loadFunctions());
    return manager;
}

// ---- loading ---------------------------------------------------------------

TEST(TradManagerLoading, PathsOfTheIniFileAreResolvedAgainstTheModuleDirectory) {
    // The module directory of these sandboxes is "inst" below the sandbox. "./libs/lx.so"
    // therefore means inst/libs/lx.so, while "../lx.so" climbs out of "inst" to lx.so in the
    // sandbox itself. The absolute path names the double where it already lies, so that row copies
    // nothing.
    const struct {
        const char *name;
        std::string value;   // THESAU_LIBRARY
        std::string copyTo;  // where the double is put, relative to the sandbox ("" for none)
    } cases[] = {
        {"absolute path", fakeCompanion(), ""},
        {"./ prefix", "./libs/lx.so", "inst/libs/lx.so"},
        {"../ prefix", "../lx.so", "lx.so"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManagerSandbox sandbox(managerIni(c.value), "inst");
        if (!c.copyTo.empty()) {
            // The copy has to be in place before the manager runs, because the load looks for the
            // library at the resolved path. The parent folder is created first, since copy_file
            // does not make missing folders.
            std::filesystem::path target = sandbox.dir().file(c.copyTo);
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(fakeCompanion(), target);
        }
        sandbox.run([&] { EXPECT_TRUE(Translator::getInstance().loadFunctions()); });
    }
}

TEST(TradManagerLoading, DefaultConverterIsBesideTheLibraryWithTwoSlashes) {
    ManagerSandbox sandbox(managerIni(fakeCompanion(), ""));
    // The double is copied under the converter's default file name, next to nothing else the test
    // puts there, and before the run, so that the load can find it.
    std::filesystem::copy_file(fakeCompanion(), sandbox.dir().file("CharsetBridge.so"));
    sandbox.run([&] { EXPECT_TRUE(Translator::getInstance().loadFunctions()); });
}

TEST(TradManagerLoading, MissingTranslationLibraryStopsBeforeTheConverter) {
    ManagerSandbox sandbox(managerIni("/nonexistent/lx.so", "/nonexistent/cb.so"));
    sandbox.run([&] {
        Translator &manager = Translator::getInstance();
        // With both paths leading nowhere, the load reports failure and the converter's function
        // pointer is still null afterwards.
        EXPECT_FALSE(manager.loadFunctions());
        EXPECT_EQ(manager.m_pfnCodepageToUTF8, nullptr);
    });
}

// Here the translation library is present and only the converter is absent. One usable library out
// of two is not enough: the load as a whole returns false.
TEST(TradManagerLoading, MissingConverterLibraryFailsOnItsFirstFunction) {
    ManagerSandbox sandbox(managerIni(fakeCompanion(), "./none.so"));
    sandbox.run([&] { EXPECT_FALSE(Translator::getInstance().loadFunctions()); });
}

// Walks through the functions one at a time, so that the check for each of the seven is exercised
// alone and none can be dropped from the load unnoticed.
TEST(TradManagerLoading, EachMissingFunctionLeavesTheManagerUnready) {
    for (int omitted = 1; omitted <= 7; ++omitted) {
        SCOPED_TRACE(omitted);
        // The same double serves as translation library and as converter. Whichever of the two a
        // function is looked up in, the omitted one is missing there.
        ManagerSandbox sandbox(managerIni(fakeCompanion(omitted), fakeCompanion(omitted)));
        sandbox.run([&] {
            Translator &manager = Translator::getInstance();
            EXPECT_FALSE(manager.loadFunctions());
            // A partly filled table must count as no table. The language is refused and stays
            // unset, although the double may well offer the function that sets it.
            EXPECT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_NOK);
            EXPECT_FALSE(manager.isLanguageSet());
            // A second attempt gives the same answer.
            EXPECT_FALSE(manager.loadFunctions());
        });
        // The double records the calls it receives. An empty record shows that the refusal came
        // from the manager before anything reached the library.
        EXPECT_TRUE(sandbox.calls().empty());
    }
}

TEST(TradManagerLoading, AllSevenFunctionsMakeItReadyAgainAndAgain) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = Translator::getInstance();
        EXPECT_TRUE(manager.loadFunctions());
        // Loading twice is allowed: the second call must succeed as well and leave the function
        // pointers usable.
        EXPECT_TRUE(manager.loadFunctions());
        EXPECT_NE(manager.m_pfnUTF8ToCodepage, nullptr);
        EXPECT_NE(manager.m_pfnCodepageToUTF8, nullptr);
        EXPECT_NE(manager.m_pfnReleaseString, nullptr);
        // The instance is shared, so a table loaded through one reference serves later callers of
        // getInstance too.
        EXPECT_EQ(&manager, &Translator::getInstance());
    });
}

// ---- before the functions are loaded -----------------------------------------

TEST(TradManagerUnready, EveryOperationFailsWithoutCallingTheLibrary) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = Translator::getInstance();  // loaded libraries, functions not looked up
        EXPECT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_NOK);
        EXPECT_EQ(manager.setBackupLanguage("en"), XML_RETOUR_NOK);
        EXPECT_EQ(manager.addDictionary("/r", "base", "xlf", "fr", false), XML_RETOUR_NOK);
        // Both outputs start with a text of their own so that an untouched string would show.
        // Plain text is still copied when nothing is loaded, whereas a coded text gives an empty
        // output, neither the old content nor the raw code.
        std::string plain = "previous", coded = "previous";
        manager.translate("plain text", plain);
        manager.translate("@P12", coded);
        EXPECT_EQ(plain, "plain text");
        EXPECT_EQ(coded, "");
    });
    EXPECT_TRUE(sandbox.calls().empty());
}

// ---- language --------------------------------------------------------------------

TEST(TradManagerLanguage, CodePageComesFromTheLastTwoLetters) {
    // Only the end of the name counts, in either case: "xx-RU" gives ru and 1251, "xxja" gives ja
    // and 932. "zh-cn" ends in cn, so it gets the default 1252 although "zh" alone gives 936, and
    // "ja-" ends in "a-" and gets the default too. Names shorter than two letters also fall back
    // to 1252.
    const struct {
        const char *language;
        int codePage;
    } cases[] = {
        {"ja", 932},     {"xx-RU", 1251}, {"fr", 1252},    {"lt", 1252}, {"x", 1252},  {"", 1252},    {"zh", 936},
        {"th", 874},     {"ar", 1256},    {"fa", 1256},    {"he", 1255}, {"el", 1253}, {"tr", 1254},  {"pl", 1250},
        {"cs", 1250},    {"hu", 1250},    {"ro", 1250},    {"sl", 1250}, {"hr", 1250}, {"bg", 1251},  {"RU", 1251},
        {"fr-FR", 1252}, {"zh-cn", 1252}, {"pt-PL", 1250}, {"JA", 932},  {"r", 1252},  {"xxja", 932}, {"ja-", 1252},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(Translator::codePageFromLanguage(c.language), c.codePage);
    }
}

TEST(TradManagerLanguage, SetsTheLibraryLanguageAndItsCodePage) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        // The two texts have separate uses. The first, "xx-RU", decides the code page; the second,
        // "ru", becomes the language id and is what the library is told. The code page is kept by
        // the manager and does not appear in the recorded call.
        EXPECT_EQ(manager.setLanguage("xx-RU", "ru", false, false), XML_RETOUR_OK);
        EXPECT_TRUE(manager.isLanguageSet());
        EXPECT_EQ(manager.getLanguageId(), "ru");
        EXPECT_EQ(manager.getCodePage(), 1251);
    });
    EXPECT_EQ(sandbox.calls(), std::vector<std::string>{"language|ru"});
}

TEST(TradManagerLanguage, EmptyTextsAreRefusedAndTheLanguageStays) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        // The accepted call sets the third argument to true and the fourth to false. The refused
        // calls below pass the opposite values, so a refusal that stored its flags before checking
        // its texts would be noticed.
        ASSERT_EQ(manager.setLanguage("ja", "ja", true, false), XML_RETOUR_OK);
        const std::pair<const char *, const char *> refused[] = {{"", "fr"}, {"fr", ""}, {"", ""}};
        for (const auto &texts : refused)
            EXPECT_EQ(manager.setLanguage(texts.first, texts.second, false, true), XML_RETOUR_NOK);
        EXPECT_EQ(manager.getLanguageId(), "ja");
        EXPECT_EQ(manager.getCodePage(), 932);
        // The option and the line feed code of the successful call still hold.
        setenv("FAKE_ANSWER", "a\nb", 1);
        // With the fourth argument still false, the line feed in the answer comes through
        // unreplaced.
        std::string out;
        manager.translate("@P1", out);
        EXPECT_EQ(out, "a\nb");
    });
    std::vector<std::string> calls = sandbox.calls();
    // The size is asserted before the elements are read, as indexing a shorter vector would be
    // undefined. Two entries also mean that none of the three refused calls reached the library.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "language|ja");
    // The last field is the third argument of setLanguage, still 1 from the accepted call.
    EXPECT_EQ(calls[1], "translate|@P1|65534|1");
}

// ---- translate ---------------------------------------------------------------------

TEST(TradManagerTranslate, TextWithoutACodeIsCopiedWithoutCallingTheLibrary) {
    // A code is an @ directly followed by an accepted character, and only white space may come
    // before it. "@p1" fails on case, "@X1" on the letter, "@ P1" on the gap, "x@P1" on the text
    // in front and "@@P1" because the first @ is followed by another.
    const char *const inputs[] = {"", "   ", "@", "@p1", "@X1", "abc @P1", "\t", "@ P1", "x@P1", " \n@", "@@P1"};
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        ASSERT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_OK);
        for (const char *input : inputs) {
            SCOPED_TRACE(escaped(input));
            // Starts at a value that is neither a valid answer nor -1, so the test sees that a
            // failed search resets the position instead of leaving it alone.
            int position = 7;
            EXPECT_FALSE(Translator::findTranslationCode(input, position));
            EXPECT_EQ(position, -1);
            std::string out = "previous";
            manager.translate(input, out);
            EXPECT_EQ(out, input);
        }
    });
    // The language call is the only entry: eleven translations went by without the library.
    EXPECT_EQ(sandbox.calls(), std::vector<std::string>{"language|fr"});
}

TEST(TradManagerTranslate, CodeGoesToTheLibraryAndKeepsTheWhiteSpaceLessOne) {
    // The position is the index of the @, and the library receives everything from there to the
    // end, as "@O1 rest" shows. The white space before it is kept except for its last character: "
    // @T5" has position 2, so one space remains. Six characters before "@I1" leave five. At
    // position 0 there is nothing to drop. The double answers with the received text between angle
    // brackets.
    const struct {
        const char *input;
        int position;
        const char *sent;  // what the library receives
        const char *out;
    } cases[] = {
        {"@P12", 0, "@P12", "<@P12>"},
        {"  @T5", 2, "@T5", " <@T5>"},
        {" @T5", 1, "@T5", "<@T5>"},
        {"\t@O1 rest", 1, "@O1 rest", "<@O1 rest>"},
        {"\n\r\t\v\f @I1", 6, "@I1", "\n\r\t\v\f<@I1>"},
        {"@U1", 0, "@U1", "<@U1>"},
        {"@L1", 0, "@L1", "<@L1>"},
        {"@F1", 0, "@F1", "<@F1>"},
        {"@C1", 0, "@C1", "<@C1>"},
        {"@\\c", 0, "@\\c", "<@\\c>"},
        {"@P", 0, "@P", "<@P>"},
    };
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        ASSERT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_OK);
        for (const auto &c : cases) {
            SCOPED_TRACE(escaped(c.input));
            int position = -1;
            EXPECT_TRUE(Translator::findTranslationCode(c.input, position));
            EXPECT_EQ(position, c.position);
            // Removes the language call and the entries of earlier rows, so that the comparison
            // below sees this translation alone.
            sandbox.clearCalls();
            std::string out;
            manager.translate(c.input, out);
            EXPECT_BYTES_EQ(c.out, out);
            // The number after the text is the size offered for the answer, and the final 0 is the
            // third argument given to setLanguage above.
            EXPECT_EQ(sandbox.calls(), std::vector<std::string>{std::string("translate|") + c.sent + "|65534|0"});
        }
    });
}

// Input and output may be one string, so the manager must be done with the input before it
// overwrites the output. Clearing the output first would lose the code, and in "  @P1" the leading
// space that has to be kept.
TEST(TradManagerTranslate, OutputMayBeTheInputItself) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        ASSERT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_OK);
        const std::pair<const char *, const char *> cases[] = {
            {"  @P1", " <@P1>"}, {"@P1", "<@P1>"}, {"plain", "plain"}};
        for (const auto &c : cases) {
            std::string text = c.first;
            manager.translate(text, text);
            EXPECT_EQ(text, c.second);
        }
    });
}

TEST(TradManagerTranslate, EachAnswerStandsAloneInTheReusedBuffer) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        ASSERT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_OK);
        std::string out;
        // The long answer comes first on purpose. Without a terminator after the next one, "ab",
        // leftovers in the buffer would give "abrather long first answer".
        setenv("FAKE_ANSWER", "a rather long first answer", 1);
        manager.translate("@P1", out);
        EXPECT_EQ(out, "a rather long first answer");
        // A library that leaves out the NUL still gives only its own bytes.
        setenv("FAKE_ANSWER", "ab", 1);
        setenv("FAKE_NONUL", "1", 1);
        manager.translate("@P2", out);
        EXPECT_EQ(out, "ab");
        setenv("FAKE_FILL", "40000", 1);
        manager.translate("@P3", out);
        EXPECT_EQ(out.size(), 40000u);
        // While both variables are set the fill length wins over the answer text, as the 40000
        // bytes above show. It must go before "cd" can be returned. The missing terminator stays
        // in force for this last call too.
        unsetenv("FAKE_FILL");
        setenv("FAKE_ANSWER", "cd", 1);
        manager.translate("@P4", out);
        EXPECT_EQ(out, "cd");
    });
}

TEST(TradManagerTranslate, AnswerIsNeverLongerThanTheOfferedSize) {
    // The limit applies to the library's answer, not to the whole output. Three spaces before the
    // code leave two, so the last row gives 2 + 65534 = 65536 bytes, while the 90000 bytes asked
    // for are cut to the offered 65534.
    const struct {
        const char *fill;
        const char *input;
        std::size_t size;
    } cases[] = {
        {"65533", "@P1", 65533},
        {"65534", "@P1", 65534},  // no NUL from the library: the buffer's last byte ends it
        {"90000", "@P1", 65534},
        {"90000", "   @P1", 65536},
    };
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        ASSERT_EQ(manager.setLanguage("fr", "fr", false, false), XML_RETOUR_OK);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.fill) + " " + c.input);
            setenv("FAKE_FILL", c.fill, 1);
            std::string out;
            manager.translate(c.input, out);
            EXPECT_EQ(out.size(), c.size);
            // The size alone would not reveal stray bytes, so the content is checked as well:
            // nothing but the fill character and the kept spaces may appear.
            EXPECT_EQ(out.find_first_not_of(" x"), std::string::npos);
        }
    });
}

TEST(TradManagerTranslate, LineFeedCodeReplacesEveryLineFeed) {
    // The replacement covers the kept white space as well as the answer. In "\n\n@P1" one line
    // feed is dropped before the code and the other becomes "@\\c" in front of the "x". Each line
    // feed is replaced on its own, so two in a row give two codes.
    const struct {
        const char *answer;
        const char *input;
        const char *out;
    } cases[] = {
        {"a\nb\n", "@P1", "a@\\cb@\\c"},
        {"x", "\n\n@P1", "@\\cx"},
        {"\n\n", "@P1", "@\\c@\\c"},
        {"none", "  @P1", " none"},
    };
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        // The fourth argument turns the replacement on; the other translation tests leave it
        // false.
        ASSERT_EQ(manager.setLanguage("fr", "fr", false, true), XML_RETOUR_OK);
        for (const auto &c : cases) {
            SCOPED_TRACE(escaped(c.answer));
            setenv("FAKE_ANSWER", c.answer, 1);
            std::string out;
            manager.translate(c.input, out);
            EXPECT_BYTES_EQ(c.out, out);
        }
        // Plain text is not touched, line feeds and all.
        std::string out;
        manager.translate("a\nb", out);
        EXPECT_EQ(out, "a\nb");
    });
}

// ---- dictionaries and backup languages ------------------------------------------------

TEST(TradManagerDictionaries, AddedOrRefused) {
    const struct {
        const char *name;
        bool refused;
        bool option;
        int code;
    } cases[] = {
        {"added", false, true, XML_RETOUR_OK},
        {"refused", true, false, XML_ERR_DICTIONNAIRE_INACCESSIBLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new sandbox for each row keeps the record down to the single call compared below.
        ManagerSandbox sandbox;
        sandbox.run([&] {
            Translator &manager = loadedManager();
            if (c.refused) setenv("FAKE_DICO", "0", 1);
            // No language has been set at this point: adding a dictionary needs only the loaded
            // functions. A refusal by the library comes back as the specific dictionary error
            // rather than the general XML_RETOUR_NOK.
            EXPECT_EQ(manager.addDictionary("/r", "base", "xlf", "de", c.option), c.code);
        });
        EXPECT_EQ(sandbox.calls(),
                  std::vector<std::string>{std::string("dico|/r|base|xlf|de|") + (c.option ? "1" : "0")});
    }
}

TEST(TradManagerDictionaries, BackupLanguagesArePassedOnUnchanged) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = loadedManager();
        // The list is not split or tidied by the manager. Mixed separators and an empty list reach
        // the library as they are, and both count as success.
        for (const char *list : {"en, de;it", ""}) EXPECT_EQ(manager.setBackupLanguage(list), XML_RETOUR_OK);
    });
    EXPECT_EQ(sandbox.calls(), (std::vector<std::string>{"backup|en, de;it", "backup|"}));
}

TEST(TradManagerReports, ReportResultNeedsARecordAndASuccess) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        Translator &manager = Translator::getInstance();
        T_ErrorReport report;
        // Fills the record with non-zero bytes, so that the code and the message terminator read
        // below can only be zero if the call wrote them.
        std::memset(&report, 0xFF, sizeof report);
        EXPECT_TRUE(manager.reportResult(&report, XML_RETOUR_OK));
        EXPECT_EQ(report.m_iCode, 0);
        EXPECT_EQ(report.m_szMessage[0], '\0');
        EXPECT_FALSE(manager.reportResult(&report, XML_ERR_DICTIONNAIRE_INACCESSIBLE));
        // The expected text holds single-byte accented letters. The literal is split after the
        // first \xE9 because the following "c" is a hexadecimal digit and would otherwise be read
        // as part of the escape.
        EXPECT_STREQ(report.m_szMessage, "Dictionnaire sp\xE9"
                                         "cifi\xE9 inaccessible.");
        // Without a record the answer is false even for a success code, so the result alone does
        // not tell a failure from a missing record.
        EXPECT_FALSE(manager.reportResult(nullptr, XML_RETOUR_OK));
    });
}

}  // namespace
}  // namespace orvane::test
