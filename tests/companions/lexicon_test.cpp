// lexiconLib.so on its own: XLIFF 1.2 and 2.x dictionaries, languages and
// their fallback order, unknown codes under both options, line feeds, and an
// output that is never longer than its size nor cut inside a character.
#include "Companions.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <cstring>

namespace orvane::test {
namespace {

// Writes small XLIFF files into a temporary folder, loads them through addDico and compares what
// translate makes of codes such as "@P1". The library's functions take no context argument, so
// loaded dictionaries and chosen languages belong to the library itself; fresh() therefore opens a
// new Lexicon in a child for each run. The files are written first, then the run loads them,
// selects languages and translates. Many tests are tables whose rows give a dictionary or settings
// together with the expected text.
const char kXliff12[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">
  <file source-language="en" target-language="fr" datatype="plaintext" original="ui">
    <body>
      <trans-unit id="P12"><source>Hello</source><target>Bonjour</target></trans-unit>
      <trans-unit id="T5"><source>Only the source</source></trans-unit>
      <group id="g">
        <trans-unit id="O.menu-1"><source>Menu</source><target>Men<g id="1">u</g> &amp; plus</target></trans-unit>
      </group>
      <trans-unit id="I7"><source>x</source><target><![CDATA[<b>gras</b>]]></target></trans-unit>
      <trans-unit id="U1"><source>e</source><target>été €</target></trans-unit>
    </body>
  </file>
</xliff>
)";

// Unit L3 joins three parts in document order: the target "Eins.", the source space of an
// ignorable, and "Two." from a segment without target, which gives "Eins. Two.".
const char kXliff20[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xliff version="2.0" xmlns="urn:oasis:names:tc:xliff:document:2.0" srcLang="en" trgLang="de">
  <file id="f1">
    <unit id="P12"><segment><source>Hello</source><target>Hallo</target></segment></unit>
    <unit id="L3">
      <segment><source>One.</source><target>Eins.</target></segment>
      <ignorable><source> </source></ignorable>
      <segment><source>Two.</source></segment>
    </unit>
    <group id="g"><unit id="F9"><segment><source>n</source><target>Neun</target></segment></unit></group>
  </file>
</xliff>
)";

// A one-unit XLIFF 1.2 dictionary.
std::string unitFile(const std::string &language, const std::string &id, const std::string &text) {
    // The id and the text go in as they are, so markup in them would count as XML. An empty
    // language still writes the attribute, as target-language="".
    return "<xliff version=\"1.2\"><file target-language=\"" + language + "\"><body><trans-unit id=\"" + id +
           "\"><source>s</source><target>" + text + "</target></trans-unit></body></file></xliff>";
}

class LexiconTest : public ::testing::Test {
protected:
    TempDir m_dir;
    std::string add(const std::string &name, const std::string &content) const {
        // A second call with the same name puts new content in the same file, which the loops over
        // cases count on.
        writeFile(m_dir.file(name + ".xlf"), content);
        return name;
    }
    // Runs body with a fresh lexicon.
    void fresh(const std::function<void(const Lexicon &)> &body) const {
        runInChild([&] {
            // The library is opened inside the child, so the dictionaries and languages of one run
            // do not reach the next.
            Lexicon lexicon;
            ASSERT_TRUE(lexicon.complete());
            body(lexicon);
        });
    }
};

TEST_F(LexiconTest, Xliff12TargetsWithTheSourceAsFallback) {
    add("ui", kXliff12);
    fresh([&](const Lexicon &lexicon) {
        // The arguments are folder, name, extension, language and whether to replace what is
        // known; any answer but 0 means the file was taken.
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "ui", "xlf", "fr", false), 0);
        lexicon.setLanguage("fr");
        // Ids may hold '.' and '-' inside, as O.menu-1 does, yet the stop in "@P12." goes back to
        // the sentence. Inline elements vanish but their content stays, entities are resolved, and
        // CDATA comes out as written, so I7 yields its angle brackets literally.
        const std::pair<const char *, const char *> cases[] = {
            {"@P12", "Bonjour"},
            {"@T5", "Only the source"},
            {"@O.menu-1", "Menu & plus"},
            {"@I7", "<b>gras</b>"},
            {"@U1", "été €"},
            {"Say @P12, then @T5.", "Say Bonjour, then Only the source."},
            {"@P12.", "Bonjour."},  // the sentence's full stop is not part of the code
            {"@P12@T5", "BonjourOnly the source"},
            {"no code at all", "no code at all"},
            {"", ""},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.first);
            EXPECT_EQ(lexicon(c.first), c.second);
        }
    });
}

TEST_F(LexiconTest, Xliff2UnitsJoinTheirSegments) {
    add("de", kXliff20);
    fresh([&](const Lexicon &lexicon) {
        // No language given: the file's own trgLang.
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "de", "xlf", "", false), 0);
        // Matches the file's "de": languages compare without regard to case.
        lexicon.setLanguage("DE");
        EXPECT_EQ(lexicon("@P12"), "Hallo");
        EXPECT_EQ(lexicon("@L3"), "Eins. Two.");
        EXPECT_EQ(lexicon("@F9"), "Neun");
    });
}

// A French dictionary around the body of a 1.2 file or the file of a 2.x one.
std::string french12(const std::string &body) {
    return "<xliff version=\"1.2\"><file target-language=\"fr\"><body>" + body + "</body></file></xliff>";
}
std::string french20(const std::string &file) {
    return "<xliff version=\"2.0\" srcLang=\"en\" trgLang=\"fr\"><file id=\"f\">" + file + "</file></xliff>";
}

// Each row writes its dictionary to the same fr.xlf and translates "@P1 @P2" in a library of its
// own. The dictionary is loaded with an empty language, so the one declared in the file counts.
TEST_F(LexiconTest, UnitTextsComeFromTheirOwnTargetElseSource) {
    const struct {
        const char *name;
        // An empty target is still a translation and wins over the source, so its row expects "
        // @P2"; only a target that is absent falls back. Where several targets stand in a unit the
        // first counts, but where several units share an id the last one does.
        std::string dictionary;
        // A P2 left in place shows that no unit of that id was made: the P2 nested in P1's target
        // only lends its text, giving "outerinner @P2". In the white space row P1 is empty and P2
        // is two spaces, which with the space between the codes makes three.
        const char *expected;  // of "@P1 @P2"
    } cases[] = {
        {"target after source", french12("<trans-unit id=\"P1\"><target>t</target><source>s</source></trans-unit>"),
         "t @P2"},
        {"an empty target", french12("<trans-unit id=\"P1\"><source>s</source><target/></trans-unit>"), " @P2"},
        {"the first target only",
         french12("<trans-unit id=\"P1\"><source>s</source><target>one</target><target>two</target></trans-unit>"),
         "one @P2"},
        {"the targets of alt-trans are not the unit's",
         french12("<trans-unit id=\"P1\"><source>s</source><alt-trans><target>alt</target></alt-trans></trans-unit>"),
         "s @P2"},
        {"a unit without text", french12("<trans-unit id=\"P1\"/>"), " @P2"},
        {"inline elements and white space",
         french12("<trans-unit id=\"P1\"><source>a<g id=\"1\"> </g>b<x id=\"2\"/>c\n</source></trans-unit>"),
         "a bc\n @P2"},
        {"comments and processing instructions",
         french12("<trans-unit id=\"P1\"><target>a<!-- note -->b<?pi data?>c</target></trans-unit>"), "abc @P2"},
        {"character references", french12("<trans-unit id=\"P1\"><target>&lt;&#233;&#x20AC;&gt;</target></trans-unit>"),
         "<\xC3\xA9\xE2\x82\xAC> @P2"},
        {"units without an id, and a later unit of the same id",
         french12("<trans-unit><target>no id</target></trans-unit><trans-unit id=\"\"><target>empty</target>"
                  "</trans-unit><trans-unit id=\"P1\"><target>first</target></trans-unit>"
                  "<trans-unit id=\"P1\"><target>second</target></trans-unit>"),
         "second @P2"},
        {"no unit inside a unit",
         french12("<trans-unit id=\"P1\"><target>outer<trans-unit id=\"P2\"><target>inner</target></trans-unit>"
                  "</target></trans-unit>"),
         "outerinner @P2"},
        {"groups in groups",
         french12("<group id=\"a\"><group id=\"b\"><trans-unit id=\"P1\"><target>deep</target></trans-unit></group>"
                  "</group><trans-unit id=\"P2\"><target>flat</target></trans-unit>"),
         "deep flat"},
        {"elements known by their local name",
         french12("<t:trans-unit xmlns:t=\"urn:t\" id=\"P1\"><t:target>ns</t:target></t:trans-unit>"), "ns @P2"},
        {"a segment without target, an empty target",
         french20("<unit id=\"P1\"><segment><source>s</source></segment><segment><source>x</source><target/>"
                  "</segment></unit>"),
         "s @P2"},
        {"notes and original data are no text",
         french20("<unit id=\"P1\"><notes><note>n</note></notes><originalData><data id=\"d\">x</data></originalData>"
                  "<segment><source>a</source><target>b</target></segment></unit>"),
         "b @P2"},
        {"2.x inline elements",
         french20("<unit id=\"P1\"><segment><target>x<pc id=\"1\">y<sc id=\"2\"/></pc>z</target></segment></unit>"),
         "xyz @P2"},
        {"an empty unit and white space ignorables",
         french20("<unit id=\"P1\"/><unit id=\"P2\"><ignorable><source>  </source></ignorable></unit>"), "   "},
        {"a declared encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + french12("<trans-unit id=\"P1\"><target>\xE9t\xE9"
                                                                        "</target></trans-unit>"),
         "\xC3\xA9t\xC3\xA9 @P2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        add("fr", c.dictionary);
        fresh([&](const Lexicon &lexicon) {
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "fr", "xlf", "", false), 0);
            lexicon.setLanguage("fr");
            EXPECT_BYTES_EQ(c.expected, lexicon("@P1 @P2"));
        });
    }
}

TEST_F(LexiconTest, EachFileOfADictionaryCountsForItsOwnLanguage) {
    // The root's trgLang serves a file element that names no target language, even in a 1.2
    // document, and the language is settled per file element, not once for the dictionary.
    add("many",
        "<xliff version=\"1.2\" trgLang=\"it\">"
        "<file target-language=\"de\"><body><trans-unit id=\"P1\"><target>de1</target></trans-unit></body></file>"
        "<file><body><trans-unit id=\"P2\"><target>it2</target></trans-unit></body></file>"
        "<file target-language=\"fr\"><body><file target-language=\"es\"/>"
        "<trans-unit id=\"P3\"><target>fr3</target></trans-unit></body></file></xliff>");
    // Unit P3 stays with fr although an es file element sits before it in the same body: the
    // nested element changes nothing, and es ends up with no unit at all.
    const std::pair<const char *, const char *> cases[] = {
        {"de", "de1 @P2 @P3"}, {"it", "@P1 it2 @P3"}, {"fr", "@P1 @P2 fr3"}, {"es", "@P1 @P2 @P3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        fresh([&](const Lexicon &lexicon) {
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "many", "xlf", "", false), 0);
            lexicon.setLanguage(c.first);
            EXPECT_EQ(lexicon("@P1 @P2 @P3"), c.second);
        });
    }
}

// A load is all or nothing. In the malformed rows the units come before the error, so a loader
// that stored them as it read would turn P1 into "new" and make P3 known.
TEST_F(LexiconTest, ARefusedFileLeavesTheKnownUnitsAsTheyWere) {
    add("known", "<xliff version=\"1.2\"><file target-language=\"fr\"><body>"
                 "<trans-unit id=\"P1\"><target>a</target></trans-unit>"
                 "<trans-unit id=\"P2\"><target>b</target></trans-unit></body></file></xliff>");
    const std::string units = "<trans-unit id=\"P1\"><target>new</target></trans-unit>"
                              "<trans-unit id=\"P3\"><target>c</target></trans-unit>";
    const struct {
        const char *name;
        std::string content;
    } cases[] = {
        {"cut short", "<xliff version=\"1.2\"><file target-language=\"fr\"><body>" + units + "</body>"},
        {"a forbidden character at the end", french12(units + "<trans-unit id=\"P4\"><target>\x01</target>"
                                                              "</trans-unit>")},
        {"an undeclared entity", french12(units + "<trans-unit id=\"P4\"><target>&nowhere;</target></trans-unit>")},
        {"something after the root", french12(units) + "<xliff/>"},
        {"units under another root", "<other><file target-language=\"fr\"><body>" + units + "</body></file></other>"},
        {"a broken second file",
         "<xliff version=\"1.2\"><file target-language=\"de\"><body><trans-unit id=\"P1\"><target>de</target>"
         "</trans-unit></body></file><file target-language=\"fr\"><body>" +
             units + "<trans-unit id=\"P4\" id=\"P5\"/></body></file></xliff>"},
    };
    for (const auto &c : cases) {
        // With replace set, the known units must not be cleared before the new file has proved
        // good.
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (replace ? ", replacing" : ", adding"));
            add("broken", c.content);
            fresh([&](const Lexicon &lexicon) {
                ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "known", "xlf", "", false), 0);
                EXPECT_EQ(lexicon.addDico(m_dir.path().c_str(), "broken", "xlf", "", replace), 0);
                EXPECT_EQ(lexicon.addDico(m_dir.path().c_str(), "broken", "xlf", "fr", replace), 0);
                lexicon.setLanguage("fr");
                EXPECT_EQ(lexicon("@P1 @P2 @P3 @P4"), "a b @P3 @P4");
                // The last row holds a complete de file element before the broken fr one; it must
                // not have been kept either.
                lexicon.setLanguage("de");
                EXPECT_EQ(lexicon("@P1"), "@P1");
            });
        }
    }
}

TEST_F(LexiconTest, FilesThatAreNoDictionaryAreRefused) {
    const struct {
        const char *name;
        const char *content;  // nullptr: no file at all
    } cases[] = {
        {"missing", nullptr},
        {"not well-formed", "<xliff version=\"1.2\"><file>"},
        {"another document", "<html><body/></html>"},
        {"empty file", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content != nullptr) add("bad", c.content);
        else std::remove(m_dir.file("bad.xlf").c_str());
        fresh([&](const Lexicon &lexicon) {
            EXPECT_EQ(lexicon.addDico(m_dir.path().c_str(), "bad", "xlf", "fr", false), 0);
            // Null arguments are answered with 0, like a file that cannot be read.
            EXPECT_EQ(lexicon.addDico(nullptr, nullptr, nullptr, nullptr, false), 0);
        });
    }
}

TEST_F(LexiconTest, DictionaryPathIsRootNameAndExtension) {
    add("ui", unitFile("fr", "P1", "un"));
    writeFile(m_dir.file("plain"), unitFile("fr", "P2", "deux"));
    fresh([&](const Lexicon &lexicon) {
        // A slash at the end of the folder is accepted, as is a folder without one.
        EXPECT_NE(lexicon.addDico((m_dir.path() + "/").c_str(), "ui", "xlf", "fr", false), 0);
        // An empty extension means no dot is added either: the file is called just "plain".
        EXPECT_NE(lexicon.addDico(m_dir.path().c_str(), "plain", "", "fr", false), 0);
        EXPECT_EQ(lexicon.addDico(m_dir.path().c_str(), "ui", "xml", "fr", false), 0);
        lexicon.setLanguage("fr");
        EXPECT_EQ(lexicon("@P1 @P2"), "un deux");
    });
}

// Each code walks the languages on its own: the current one first, then the backups in the order
// of the list. With fr and "en;de", P1 comes from fr, P2 from en although de has it too, and P3
// from en.
TEST_F(LexiconTest, BackupLanguagesAreTriedInTheirOrder) {
    add("fr", unitFile("fr", "P1", "fr1"));
    add("de", "<xliff version=\"1.2\"><file target-language=\"de\"><body>"
              "<trans-unit id=\"P1\"><target>de1</target></trans-unit>"
              "<trans-unit id=\"P2\"><target>de2</target></trans-unit></body></file></xliff>");
    add("en", "<xliff version=\"1.2\"><file target-language=\"en\"><body>"
              "<trans-unit id=\"P2\"><target>en2</target></trans-unit>"
              "<trans-unit id=\"P3\"><target>en3</target></trans-unit></body></file></xliff>");
    const struct {
        const char *language;
        // Commas, semicolons, spaces and tabs all separate entries, and the empty entry in
        // "de,,en" is skipped. With "it" as current, which has no dictionary, every code comes
        // from the backups.
        const char *backups;
        const char *expected;  // of "@P1 @P2 @P3"
    } cases[] = {
        {"fr", "", "fr1 @P2 @P3"},           {"fr", "de, en", "fr1 de2 en3"}, {"fr", "en;de", "fr1 en2 en3"},
        {"fr", " en \t de ", "fr1 en2 en3"}, {"it", "de,,en", "de1 de2 en3"}, {"de", "fr en", "de1 de2 en3"},
        {"EN", "FR", "fr1 en2 en3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.backups);
        fresh([&](const Lexicon &lexicon) {
            for (const char *name : {"fr", "de", "en"})
                ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), name, "xlf", name, false), 0);
            lexicon.setBackupLanguages("it");  // replaced by the next list
            lexicon.setBackupLanguages(c.backups);
            lexicon.setLanguage(c.language);
            EXPECT_EQ(lexicon("@P1 @P2 @P3"), c.expected);
        });
    }
}

// How a dictionary names its language.
enum class Declared { Given, TrgLang, TargetLanguage };

// A dictionary whose unit `id` says which language it was loaded for.
std::string languageFile(Declared declared, const std::string &language, const std::string &id) {
    if (declared == Declared::TrgLang)
        return "<xliff version=\"2.0\" srcLang=\"en\" trgLang=\"" + language + "\"><file id=\"f\"><unit id=\"" + id +
               "\"><segment><source>s</source><target>" + language + "</target></segment></unit></file></xliff>";
    // For Declared::Given the file is written with an empty target-language, and the language
    // comes only from the argument of addDico.
    return unitFile(declared == Declared::TargetLanguage ? language : "", id, language);
}

// Pins the order in which related languages are searched. For each language in turn, the current
// one and then the backups, an exact match comes first, then the ones sharing more subtags, with
// the plain language ahead of a sibling region; ties go by byte order, so de-AT beats de-CH though
// it is loaded later. The search runs for each unit, so with P1 in de and P2 in de-DE the result
// is "de de-DE".
TEST_F(LexiconTest, RegionDictionariesServeTheirLanguageAndTheLanguageServesItsRegions) {
    struct Dictionary {
        const char *language;
        const char *id;
    };
    const struct {
        const char *name;
        Declared declared;
        // For zh-Hant-HK, both zh-Hant and zh-Hant-TW share two subtags, while zh-Hans and zh
        // share only one; of the first two the shorter tag wins, whatever the order of loading.
        std::vector<Dictionary> dictionaries;  // loaded in this order
        const char *current;
        const char *backups;
        // Subtags are compared whole, so neither deu nor d answers for de, and a shared leading x
        // relates nothing. Case, and '_' against '-', make no difference.
        const char *expected;  // of "@P1 @P2"
    } cases[] = {
        {"region file, bare current", Declared::TrgLang, {{"de-DE", "P1"}}, "de", "", "de-DE @P2"},
        {"region given, bare current", Declared::Given, {{"de-DE", "P1"}}, "de", "", "de-DE @P2"},
        {"region declared by a 1.2 file", Declared::TargetLanguage, {{"de-DE", "P1"}}, "de", "", "de-DE @P2"},
        {"bare file, region current", Declared::TrgLang, {{"de", "P1"}}, "de-DE", "", "de @P2"},
        {"the exact language first", Declared::TrgLang, {{"de-DE", "P1"}, {"de", "P1"}}, "de", "", "de @P2"},
        {"the exact region first", Declared::TrgLang, {{"de", "P1"}, {"de-DE", "P1"}}, "de-DE", "", "de-DE @P2"},
        {"a unit the exact one lacks", Declared::TrgLang, {{"de", "P1"}, {"de-DE", "P2"}}, "de", "", "de de-DE"},
        {"regions in byte order", Declared::TrgLang, {{"de-CH", "P1"}, {"de-AT", "P1"}}, "de", "", "de-AT @P2"},
        {"the language before a sibling region",
         Declared::TrgLang,
         {{"de-AT", "P1"}, {"de", "P1"}},
         "de-CH",
         "",
         "de @P2"},
        {"a sibling region", Declared::TrgLang, {{"de-AT", "P1"}}, "de-CH", "", "de-AT @P2"},
        {"the current language's regions before the backups",
         Declared::TrgLang,
         {{"en", "P1"}, {"de-DE", "P1"}},
         "de",
         "en",
         "de-DE @P2"},
        {"a backup's region", Declared::TrgLang, {{"en-US", "P1"}}, "fr", "it, en", "en-US @P2"},
        {"case and underscore", Declared::Given, {{"de_DE", "P1"}}, "DE-de", "", "de_DE @P2"},
        {"more shared subtags first",
         Declared::TrgLang,
         {{"zh-Hant-TW", "P1"}, {"zh-Hans", "P1"}, {"zh-Hant", "P1"}, {"zh", "P1"}},
         "zh-Hant-HK",
         "",
         "zh-Hant @P2"},
        {"another primary language", Declared::TrgLang, {{"deu", "P1"}, {"d", "P2"}}, "de", "", "@P1 @P2"},
        {"private use is no language", Declared::Given, {{"x-elvish", "P1"}}, "x-klingon", "", "@P1 @P2"},
        {"no relation at all", Declared::TrgLang, {{"de-DE", "P1"}}, "fr", "", "@P1 @P2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.dictionaries.size(); ++i)
            add("d" + std::to_string(i), languageFile(c.declared, c.dictionaries[i].language, c.dictionaries[i].id));
        fresh([&](const Lexicon &lexicon) {
            // Were a declared language overlooked, its units would be filed under "it" and the
            // row's current language would not find them.
            lexicon.setLanguage("it");  // a file declaring no language counts for the current one
            for (std::size_t i = 0; i < c.dictionaries.size(); ++i) {
                // Empty unless the row tests the argument, because a given language overrides what
                // the file declares.
                const std::string given = c.declared == Declared::Given ? c.dictionaries[i].language : "";
                ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), ("d" + std::to_string(i)).c_str(), "xlf", given.c_str(),
                                          false),
                          0);
            }
            lexicon.setBackupLanguages(c.backups);
            lexicon.setLanguage(c.current);
            EXPECT_EQ(lexicon("@P1 @P2"), c.expected);
        });
    }
}

TEST_F(LexiconTest, LanguagesChosenBeforeTheirDictionariesStillCount) {
    add("en", unitFile("en", "P1", "one"));
    fresh([&](const Lexicon &lexicon) {
        // Nothing is loaded yet: the names have to be kept and matched later, or the dictionary
        // added below would go unused.
        lexicon.setLanguage("fr");
        lexicon.setBackupLanguages("en");
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "en", "xlf", "en", false), 0);
        EXPECT_EQ(lexicon("@P1"), "one");
    });
}

TEST_F(LexiconTest, DictionaryLanguageIsTheGivenOneElseTheFilesElseTheCurrentOne) {
    add("de", unitFile("de", "P1", "eins"));
    add("none", "<xliff version=\"1.2\"><file><body><trans-unit id=\"P2\"><target>zwei</target></trans-unit>"
                "</body></file></xliff>");
    const struct {
        // A given language beats the file's own, so de.xlf loaded as "it" leaves P1 unknown in de.
        const char *given;    // language handed to addDicoMapEx for de.xlf
        // A file without a language is filed under the one current when it is loaded, and stays
        // there: loaded under fr, its P2 is unknown once de is selected, hence "eins @P2".
        const char *current;  // language selected before loading none.xlf
        const char *select;   // language selected to translate
        const char *expected;
    } cases[] = {
        {"", "de", "de", "eins zwei"},
        {"", "fr", "de", "eins @P2"},
        {"it", "it", "it", "eins zwei"},
        {"it", "de", "de", "@P1 zwei"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.given) + "/" + c.current + "/" + c.select);
        fresh([&](const Lexicon &lexicon) {
            lexicon.setLanguage(c.current);
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "de", "xlf", c.given, false), 0);
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "none", "xlf", "", false), 0);
            lexicon.setLanguage(c.select);
            EXPECT_EQ(lexicon("@P1 @P2"), c.expected);
        });
    }
}

TEST_F(LexiconTest, LaterDictionariesOverrideOrReplace) {
    add("a", "<xliff version=\"1.2\"><file><body><trans-unit id=\"P1\"><target>a1</target></trans-unit>"
             "<trans-unit id=\"P2\"><target>a2</target></trans-unit></body></file></xliff>");
    add("b", unitFile("fr", "P2", "b2"));
    const struct {
        // Both files hold P2 and only a.xlf holds P1. Merging lets the later P2 win and keeps P1;
        // replacing drops P1 as well.
        bool replace;
        const char *expected;
    } cases[] = {{false, "a1 b2"}, {true, "@P1 b2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.replace ? "replace" : "merge");
        fresh([&](const Lexicon &lexicon) {
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "a", "xlf", "fr", false), 0);
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "b", "xlf", "fr", c.replace), 0);
            lexicon.setLanguage("fr");
            EXPECT_EQ(lexicon("@P1 @P2"), c.expected);
        });
    }
}

TEST_F(LexiconTest, UnknownCodesStayOrVanishByOption) {
    add("ui", unitFile("fr", "P1", "un"));
    const struct {
        // A code needs no space before it, so "mail@P1" is translated, and "@\c" is a line feed
        // whatever the option.
        const char *source;
        // Option 1 removes just the code and leaves the text around it, so "a @T9 b" keeps both
        // spaces and "@P9." keeps its stop. What does not have the form of a code, such as "@X1",
        // "@p1" or a lone '@', stays under both options.
        const char *kept;     // option 0
        const char *dropped;  // option 1
    } cases[] = {
        {"@P9", "@P9", ""},
        {"a @T9 b", "a @T9 b", "a  b"},
        {"@P9. @P1", "@P9. un", ". un"},
        {"@X1 @p1 @ @P", "@X1 @p1 @ @P", "@X1 @p1 @ @P"},  // not codes
        {"line@\\cfeed@\\x", "line\nfeed@\\x", "line\nfeed@\\x"},
        {"mail@P1", "mailun", "mailun"},
        {"@P1.... @P9--", "un.... @P9--", "un.... --"},  // every trailing '.' and '-' is tried off
    };
    fresh([&](const Lexicon &lexicon) {
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "ui", "xlf", "fr", false), 0);
        lexicon.setLanguage("fr");
        for (const auto &c : cases) {
            SCOPED_TRACE(c.source);
            EXPECT_EQ(lexicon(c.source, 0), c.kept);
            EXPECT_EQ(lexicon(c.source, 1), c.dropped);
        }
    });
}

// True when the bytes are whole UTF-8 characters.
bool wholeCharacters(const std::string &text) {
    // Only the shape is checked, lead bytes and the number of continuation bytes after them, not
    // whether the code point exists.
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length; 0 marks a byte from 0x80 to 0xBF, which can only
        // continue a character and not start one.
        std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST_F(LexiconTest, OutputIsCutBetweenCharactersAndNeverPassesItsSize) {
    // Characters of 2, 3, 4 and 1 bytes, so the growing size cuts at each offset within each
    // length.
    add("ui", unitFile("fr", "P1", "é€😀x"));
    fresh([&](const Lexicon &lexicon) {
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "ui", "xlf", "fr", false), 0);
        lexicon.setLanguage("fr");
        const std::string source = "a@P1ü@Q";
        const std::string full = lexicon(source);
        ASSERT_EQ(full, "aé€😀xü@Q");
        // The full text is 15 bytes and needs 16 with its terminator, so sizes 1 to 17 go from no
        // room for text at all to one byte to spare.
        for (int size = 1; size <= static_cast<int>(full.size()) + 2; ++size) {
            SCOPED_TRACE(size);
            // Four bytes beyond the stated size stay '#' unless the function writes past it.
            std::string output(static_cast<std::size_t>(size) + 4, '#');
            lexicon.translate(source.c_str(), &output[0], size, 0);
            std::size_t end = output.find('\0');
            ASSERT_LT(end, static_cast<std::size_t>(size));  // terminated inside the size
            EXPECT_EQ(output.substr(static_cast<std::size_t>(size)), "####");
            std::string text = output.substr(0, end);
            EXPECT_TRUE(wholeCharacters(text)) << escaped(text);
            EXPECT_EQ(full.compare(0, text.size(), text), 0) << escaped(text);
            // Nothing shorter than needed: the next character would not have fitted.
            if (text.size() < full.size()) {
                auto next = static_cast<unsigned char>(full[text.size()]);
                std::size_t length = next < 0x80 ? 1 : next >= 0xF0 ? 4 : next >= 0xE0 ? 3 : 2;
                // One byte of the size goes to the terminator. At size 5 four remain: "aé" takes
                // 3, the euro sign needs 3 more, and 6 is over 4, so the text has to stop there.
                EXPECT_GT(text.size() + length, static_cast<std::size_t>(size) - 1);
            }
        }
        char untouched = '#';
        // With size 0 there is no room even for the terminator, so nothing may be written.
        lexicon.translate("@P1", &untouched, 0, 0);
        EXPECT_EQ(untouched, '#');
    });
}

TEST_F(LexiconTest, DictionariesNeverFetchExternalEntities) {
    writeFile(m_dir.file("secret.txt"), "SECRET");
    writeFile(m_dir.file("evil.dtd"), "<!ENTITY leak SYSTEM \"secret.txt\">");
    // This file names secret.txt in its own DOCTYPE by the path of the temporary folder; the next
    // one reaches it through evil.dtd, with relative names inside the same folder.
    add("ext", "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff [<!ENTITY leak SYSTEM \"" + m_dir.file("secret.txt") +
                   "\">]>\n<xliff version=\"1.2\"><file target-language=\"fr\"><body>"
                   "<trans-unit id=\"P1\"><target>a&leak;b</target></trans-unit></body></file></xliff>");
    add("dtd", "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff SYSTEM \"evil.dtd\">\n"
               "<xliff version=\"1.2\"><file target-language=\"fr\"><body>"
               "<trans-unit id=\"P2\"><target>c&leak;d</target></trans-unit></body></file></xliff>");
    fresh([&](const Lexicon &lexicon) {
        // The library's own parses switch these on for the whole process.
        xmlSubstituteEntitiesDefault(1);
        xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
        // The answers are not checked: the file may be refused or loaded without the entity, and
        // in both cases the text of secret.txt must be absent.
        lexicon.addDico(m_dir.path().c_str(), "ext", "xlf", "fr", false);
        lexicon.addDico(m_dir.path().c_str(), "dtd", "xlf", "fr", false);
        lexicon.setLanguage("fr");
        std::string text = lexicon("@P1 @P2");
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    });
}

TEST_F(LexiconTest, ManyUnitsAreFoundByTheirIds) {
    std::string content = "<xliff version=\"1.2\"><file target-language=\"fr\"><body>";
    for (int i = 0; i < 5000; ++i)
        content +=
            "<trans-unit id=\"P" + std::to_string(i) + "\"><target>t" + std::to_string(i) + "</target></trans-unit>";
    add("big", content + "</body></file></xliff>");
    fresh([&](const Lexicon &lexicon) {
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "big", "xlf", "fr", false), 0);
        lexicon.setLanguage("fr");
        for (int i : {0, 1, 2500, 4999}) EXPECT_EQ(lexicon("@P" + std::to_string(i)), "t" + std::to_string(i));
        // P500 exists, but an unknown "@P5000" is not shortened to it and stays whole; digits
        // belong to the code, unlike a trailing stop.
        EXPECT_EQ(lexicon("@P5000"), "@P5000");
    });
}

TEST_F(LexiconTest, DictionariesAddedAgainAndAgainKeepEveryUnit) {
    // Each load of the same file replaces every unit it holds: what they
    // replace is dropped along the way, and the units must survive it.
    auto dictionary = [](int first, int count, const std::string &text) {
        std::string content = "<xliff version=\"1.2\"><file target-language=\"fr\"><body>";
        for (int i = first; i < first + count; ++i)
            content += "<trans-unit id=\"P" + std::to_string(i) + "\"><target>" + text + std::to_string(i) +
                       "</target></trans-unit>";
        return content + "</body></file></xliff>";
    };
    add("all", dictionary(0, 3000, "a text long enough to make the table weigh "));
    // The first file covers P0 to P2999 and this one P1500 to P4499, so they overlap in P1500 to
    // P2999, where this one, loaded last, wins.
    add("half", dictionary(1500, 3000, "b"));
    fresh([&](const Lexicon &lexicon) {
        for (int round = 0; round < 6; ++round)
            ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "all", "xlf", "", false), 0);
        ASSERT_NE(lexicon.addDico(m_dir.path().c_str(), "half", "xlf", "", false), 0);
        lexicon.setLanguage("fr");
        // Both sides of each border: 1499 and 1500 where half.xlf begins, 2999 and 3000 where
        // all.xlf ends, and 4499, the last unit there is.
        for (int i : {0, 1, 1499, 1500, 2999, 3000, 4499}) {
            const std::string expected =
                i < 1500 ? "a text long enough to make the table weigh " + std::to_string(i) : "b" + std::to_string(i);
            EXPECT_EQ(lexicon("@P" + std::to_string(i)), expected);
        }
        EXPECT_EQ(lexicon("@P4500"), "@P4500");
    });
}

TEST_F(LexiconTest, ShippedExampleDictionariesLoad) {
    // Reads the files in the source tree, so changing a text there means changing it here.
    const std::string examples = sourceDir() + "/examples/dictionaries";
    fresh([&](const Lexicon &lexicon) {
        ASSERT_NE(lexicon.addDico(examples.c_str(), "fr", "xlf", "", false), 0);
        ASSERT_NE(lexicon.addDico(examples.c_str(), "de", "xlf", "", false), 0);
        lexicon.setLanguage("fr");
        lexicon.setBackupLanguages("de");
        // Kissen comes from the German dictionary, the backup, because fr has no P4. Each '|' ends
        // the code before it.
        EXPECT_EQ(lexicon("@P1|@T1|@P3|@P4"), "Catalogue de printemps|Pliante, en teck|Parasol|Kissen");
        // The language is looked at again for each translation, so the switch needs no new load.
        lexicon.setLanguage("de");
        EXPECT_EQ(lexicon("@T1"), "Klappbar, Teak");
    });
}

}  // namespace
}  // namespace orvane::test
