// The trace lines of the translator: loading the companions, each missing
// function, the operations before the functions are looked up, the
// language, the dictionaries and the backup languages. Each row runs in a
// sandbox of its own, with the trace on.
#include "ManagerFixture.h"

#include <filesystem>

namespace orvane::test {
namespace {

// The literal is cut in two because a hexadecimal escape takes in every hexadecimal digit after
// it. Written together, the final e would become part of the escape instead of a letter.
const std::string kNotLoaded = traceLine("DLL non charg\xE9"
                                         "e");

// One situation to trace: how the sandbox is laid out, what runs first, and what the traced call
// must or must not write. The members with default values come last, so a row can stop as soon as
// the rest do not matter to it.
struct Row {
    std::string situation;
    std::string ini;                 // the sandbox's Orvane.ini
    std::function<void()> before;    // the steps before the capture, or none
    std::function<void()> call;      // what is traced
    std::vector<std::string> lines;  // in this order
    // Texts that must not appear in the trace. The library path rows rely on this alone: they
    // expect no particular line, just no load error.
    std::vector<std::string> absent = {};
    bool whole = false;             // the lines are the whole trace of the call
    std::string moduleFolder = {};  // the module directory, a folder of the sandbox
    std::string copyTo = {};        // a copy of the double, relative to the sandbox
};

// The result is dropped on purpose, since a row judges the outcome by its trace. The function
// serves both as a preparation step and as the traced call.
void loadFunctions() { Translator::getInstance().loadFunctions(); }

std::vector<Row> rows() {
    const std::string both = managerIni();
    // Relative library paths start from the module directory, not from the current one. With the
    // module in inst, ./libs/lx.so is the copy at inst/libs/lx.so and ../lx.so is the one at the
    // root of the sandbox. Rows that prepare with getInstance() or loadFunctions() do so to keep
    // the loading lines out of the captured trace.
    std::vector<Row> rows = {
        {"library paths absolute", managerIni(), nullptr, loadFunctions, {}, {"LOAD ERROR"}, false, "inst"},
        {"library path with ./",
         managerIni("./libs/lx.so"),
         nullptr,
         loadFunctions,
         {},
         {"LOAD ERROR"},
         false,
         "inst",
         "inst/libs/lx.so"},
        {"library path with ../",
         managerIni("../lx.so"),
         nullptr,
         loadFunctions,
         {},
         {"LOAD ERROR"},
         false,
         "inst",
         "lx.so"},
        {"the default converter beside the library",
         managerIni(fakeCompanion(), ""),
         nullptr,
         loadFunctions,
         {},
         {"CharsetBridge LIBRARY LOAD ERROR"},
         false,
         "",
         "CharsetBridge.so"},
        // The manager loads its libraries when it is first used.
        {"no translation library: the converter is not tried",
         managerIni("/nonexistent/lx.so", "/nonexistent/cb.so"),
         nullptr,
         loadFunctions,
         {traceLine(" THESAURUS LIBRARY LOAD ERROR !\n"), traceLine("Erreur LX_translateBufferUTF8")},
         {"CharsetBridge"}},
        {"no converter library: its first function is named",
         managerIni(fakeCompanion(), "./none.so"),
         nullptr,
         loadFunctions,
         {traceLine(" CharsetBridge LIBRARY LOAD ERROR !\n"), traceLine("Erreur m_pfnUTF8ToCodepage")}},
        {"operations before the functions are looked up",
         both,
         [] { Translator::getInstance(); },
         [] {
             // The six expected lines follow these calls in order: one for the language, one for
             // the backup languages, two for the dictionary, which names itself before it is
             // refused, and one for each translation. Even plain text without a code reports that
             // the functions are not loaded.
             Translator &manager = Translator::getInstance();
             manager.setLanguage("fr", "fr", false, false);
             manager.setBackupLanguage("en");
             manager.addDictionary("/r", "base", "xlf", "fr", false);
             std::string plain, coded;
             manager.translate("plain text", plain);
             manager.translate("@P12", coded);
         },
         {kNotLoaded, kNotLoaded, traceLine(" LX_addDicoMap: base "), kNotLoaded, kNotLoaded, kNotLoaded},
         {},
         true},
        {"a language set: its code page",
         both,
         loadFunctions,
         [] { Translator::getInstance().setLanguage("xx-RU", "ru", false, false); },
         {traceLine("Code page = 1251"), traceLine("C_TradManager::setLanguage return XML_RETOUR_OK\n")},
         {},
         true},
        {"a dictionary added",
         both,
         loadFunctions,
         [] { Translator::getInstance().addDictionary("/r", "base", "xlf", "de", true); },
         {traceLine(" LX_addDicoMap: base "), traceLine(" Racine du dico : /r "),
          traceLine(" Extension du dico : xlf "), traceLine(" Langue du dico : de "),
          traceLine(" \n Ajout du dico a reussi \n")},
         {},
         true},
        {"a dictionary refused",
         both,
         [] {
             loadFunctions();
             // The double reads this variable at every call, and the sandbox clears it before the
             // body runs, so it has to be set here, inside the child.
             setenv("FAKE_DICO", "0", 1);
         },
         [] { Translator::getInstance().addDictionary("/r", "base", "xlf", "de", false); },
         {traceLine(" LX_addDicoMap: base "), traceLine(" Racine du dico : /r "),
          traceLine(" Extension du dico : xlf "), traceLine(" Langue du dico : de "),
          traceLine(" \n Ajout du dico a echoue \n")},
         {},
         true},
    };
    // An empty list is accepted like any other and traces the same success line.
    for (const char *list : {"en, de;it", ""})
        rows.push_back({std::string("backup languages \"") + list + "\"",
                        both,
                        loadFunctions,
                        [list] { Translator::getInstance().setBackupLanguage(list); },
                        {traceLine("C_TradManager::setBackupLanguage return XML_RETOUR_OK\n")},
                        {},
                        true});
    // Either text being empty is enough for a refusal, so each is left out in turn and then both.
    const std::pair<const char *, const char *> refused[] = {{"", "fr"}, {"fr", ""}, {"", ""}};
    // The lambda copies the pair because the array is gone by the time the row runs, after rows()
    // has returned.
    for (const auto &texts : refused)
        rows.push_back({std::string("a language refused: \"") + texts.first + "\", \"" + texts.second + "\"",
                        both,
                        [] {
                            loadFunctions();
                            // A valid language is set first, so the refusal is tried on a manager
                            // that already has one. This happens before the capture, which must
                            // hold the refusal line alone.
                            Translator::getInstance().setLanguage("ja", "ja", true, false);
                        },
                        [texts] { Translator::getInstance().setLanguage(texts.first, texts.second, false, true); },
                        {traceLine("PAS DE LANGUE FOURNIE")},
                        {},
                        true});
    // Only the first missing function is named.
    const char *const missing[] = {
        "Erreur LX_translateBufferUTF8", "Erreur LX_setLanguageID",    "Erreur LX_SetBackupLanguages",
        "Erreur LX_addDicoMap",          "Erreur m_pfnUTF8ToCodepage", "Erreur m_pfnCodepageToUTF8",
        "Erreur m_pfnReleaseString",
    };
    // The numbers start at 1 and the names at index 0: omitted = 5 loads the double without
    // UTF8ToCodepageLen and expects missing[4], "Erreur m_pfnUTF8ToCodepage". The same double
    // serves as both libraries, so a row need not know which of them the function belongs to.
    for (int omitted = 1; omitted <= 7; ++omitted)
        rows.push_back({std::string("the double without ") + missing[omitted - 1],
                        managerIni(fakeCompanion(omitted), fakeCompanion(omitted)),
                        [] { Translator::getInstance(); },
                        loadFunctions,
                        {traceLine(missing[omitted - 1])},
                        {},
                        true});
    return rows;
}

TEST(TranslatorTraceLines, EachSituationTracesItsLines) {
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.situation);
        ManagerSandbox sandbox(row.ini, row.moduleFolder);
        // The copy has to be in place before the child starts, because the manager looks for its
        // libraries on first use. Creating the parent folders may already create the module
        // folder; the sandbox ignores that its own attempt then fails.
        if (!row.copyTo.empty()) {
            std::filesystem::path target = sandbox.dir().file(row.copyTo);
            std::filesystem::create_directories(target.parent_path());
            std::filesystem::copy_file(fakeCompanion(), target);
        }
        sandbox.run([&] {
            // An empty function must not be called, as that would throw, so rows without
            // preparation are skipped here.
            if (row.before) row.before();
            // The capture begins only after the preparation; started any earlier, it would add
            // loading lines to the rows that compare the whole trace.
            StderrCapture capture;
            row.call();
            EXPECT_TRUE(traceHolds(capture.text(), row.lines, row.absent, row.whole));
        });
    }
}

}  // namespace
}  // namespace orvane::test
