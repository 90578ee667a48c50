// The trace through the shared library: silent until an initialisation reads
// DEBUG=1 from ./Orvane.ini of the current directory, then the lines of every
// family of exports, with the cuts of over-long lines.
#include "WorkflowFixture.h"
#include "support/Deployment.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// Shared by calls whose report is not examined. They still need a record: an initialisation
// without one does not even read the switch, as TheSwitchComesFromTheCurrentDirectoryOnly shows.
T_ErrorReport g_report;

TEST(TraceLines, NothingIsTracedBeforeTheFirstInitialisation) {
    TempInstall install;
    // The switch is set in the ini from the beginning, and the child runs in the installation, so
    // this is its ./Orvane.ini. The silence below is therefore not due to a switch that is off,
    // but to nothing having read it yet.
    install.writeIni(kTraceOn);
    runInChild(
        [&] {
            LoadedLibrary lib(install.libraryPath());
            ASSERT_TRUE(lib.loaded());
            keepLoaded(install);
            {
                // Each stage has its own capture in its own block, so that the capture ends before
                // the next begins and the lines of one stage cannot satisfy the checks of another.
                StderrCapture capture;
                EXPECT_EQ(lib->InitEx(), 1);
                lib->SetLanguage("fr", "fr", 0, &g_report);
                // The input does not exist, so the call takes a failing path, where a trace would
                // be likely if one were on.
                lib->ParseAndTranslate("absent.xml", "out.xml", &g_report);
                // libxml2's own messages may be there, no line of the library.
                EXPECT_EQ(capture.text().find("\nXML: "), std::string::npos) << escaped(capture.text());
            }
            {
                StderrCapture capture;
                EXPECT_EQ(lib->InitialisationXML(0, &g_report), 1);
                // The switch is read after the first lines of the call.
                EXPECT_EQ(capture.text().find("--- ORVANE_InitialisationXML ---"), std::string::npos);
                // The line feed in the searched text is essential: the closing line of the call
                // also starts with this name, followed by " => return", and that one is expected.
                EXPECT_EQ(capture.text().find("C_RunXML::initialisation\n"), std::string::npos);
                EXPECT_TRUE(traced(capture.text(), "\nXML: C_RunXML::initialisation => return XML_RETOUR_OK\n"));
            }
            // With the switch read, the same calls now give their entry lines too, and the two of
            // InitialisationXML follow each other directly.
            StderrCapture capture;
            EXPECT_EQ(lib->Init(), 1);
            EXPECT_EQ(lib->InitialisationXML(0, &g_report), 1);
            EXPECT_TRUE(traced(capture.text(), "\nXML: --- ORVANE_Init ---\n"));
            EXPECT_TRUE(
                traced(capture.text(), "\nXML: --- ORVANE_InitialisationXML ---\n\nXML: C_RunXML::initialisation\n"));
            lib->Close();
        },
        install.path());
}

TEST(TraceLines, EveryInitialisationReadsTheSwitchAgain) {
    // Only the value 1 in the section GENERAL turns the trace on; 2, 0 and -1 leave it off, and so
    // does a file that is not there.
    struct Case {
        const char *name;
        const char *ini;  // null: no ./Orvane.ini
        bool on;
    } cases[] = {
        {"DEBUG=1", "[GENERAL]\nDEBUG=1\n", true},
        {"names without regard to case, blanks around", "[general]\n debug = 1 \n", true},
        {"DEBUG=2", "[GENERAL]\nDEBUG=2\n", false},
        {"DEBUG=0", "[GENERAL]\nDEBUG=0\n", false},
        {"DEBUG=-1", "[GENERAL]\nDEBUG=-1\n", false},
        {"another section", "[OTHER]\nDEBUG=1\n", false},
        {"no ini file", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall install;
        runInChild(
            [&] {
                LoadedLibrary lib(install.libraryPath());
                keepLoaded(install);
                // The trace is switched on first, so the rows that expect silence show that the
                // next initialisation turned it off. Without this they would pass on a library
                // that never traced at all.
                switchTraceOn(lib.api());
                if (c.ini != nullptr) writeFile("Orvane.ini", c.ini);
                else std::remove("Orvane.ini");
                // This is the call that reads the row's ini. It comes before the capture, so what
                // is captured depends on the switch as it stands afterwards.
                EXPECT_EQ(lib->InitialisationXML(0, &g_report), 1);
                StderrCapture capture;
                lib->Init();
                // Both outcomes go through one check: the presence of the entry line of Init has
                // to equal the row's expectation.
                EXPECT_EQ(capture.text().find("--- ORVANE_Init ---") != std::string::npos, c.on)
                    << escaped(capture.text());
                lib->Close();
            },
            install.path());
    }
}

TEST(TraceLines, TheSwitchComesFromTheCurrentDirectoryOnly) {
    TempInstall install;
    install.writeIni("[GENERAL]\nDEBUG=1\n");
    TempDir elsewhere;
    // The first child runs in an empty folder while the ini with DEBUG=1 lies beside the library.
    // The initialisation succeeds, yet Init then writes nothing whatever.
    runInChild(
        [&] {
            LoadedLibrary lib(install.libraryPath());
            keepLoaded(install);
            EXPECT_EQ(lib->InitialisationXML(0, &g_report), 1);
            StderrCapture capture;
            lib->Init();
            EXPECT_EQ(capture.text(), "") << "an ini beside the library does not switch the trace on";
            lib->Close();
        },
        elsewhere.path());
    runInChild(
        [&] {
            LoadedLibrary lib(install.libraryPath());
            keepLoaded(install);
            switchTraceOn(lib.api());
            // With the file gone, an initialisation that read the switch would turn the trace off,
            // as the row "no ini file" above shows. That the trace goes on is therefore proof that
            // a call with a null record stops before reading.
            std::remove("Orvane.ini");
            // Without a record nothing is read: the trace stays on.
            EXPECT_EQ(lib->InitialisationXML(0, nullptr), 0);
            StderrCapture capture;
            lib->Init();
            EXPECT_TRUE(traced(capture.text(), "\nXML: --- ORVANE_Init ---\n"));
            lib->Close();
        },
        elsewhere.path());
}

TEST(TraceLines, EachFamilyTracesOnceSwitchedOn) {
    TempInstall install;
    writeFile(install.file("in.xml"), "<r><v>3</v></r>");
    writeFile(install.file("d.xlf"), "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"fr\" "
                                     "datatype=\"plaintext\" original=\"t\"><body></body></file></xliff>");
    const std::string in = install.file("in.xml");
    const std::string out = install.file("out.xml");
    const T_Modification one = textRecord("r/v", "4");
    // The rows run one after the other in a single process and build on each other: the language
    // is set before the dictionary and the conversion, and the stop comes last. Where a plain
    // export is listed with the entry line of its Ex form after it, as for the modifications, the
    // plain one passes through the other.
    struct Case {
        const char *name;
        std::function<void(const Api &)> call;
        std::vector<std::string> lines;  // in this order
        std::vector<std::string> absent = {};
    } cases[] = {
        {"start",
         [](const Api &api) {
             api.Init();
             api.InitEx();
         },
         {"\nXML: --- ORVANE_Init ---\n", "\nXML: --- ORVANE_InitEx ---\n"}},
        {"language",
         [](const Api &api) { api.SetLanguage("fr", "fr", 0, &g_report); },
         {"\nXML: --- ORVANE_SetLanguage ---\n", "\nXML: Code page = 1252"}},
        {"backup languages",
         [](const Api &api) { api.SetBackupLanguages("en", &g_report); },
         {"\nXML: --- ORVANE_SetBackupLanguages ---\n"}},
        {"dictionary",
         [&](const Api &api) { api.AddDico(install.path().c_str(), "d", "xlf", "fr", &g_report); },
         {"\nXML: --- ORVANE_AddDico ---\n"}},
        {"conversion",
         [](const Api &api) {
             char buffer[16];
             int length = 0;
             api.Ansi_To_UTF8("abc", 3, buffer, &length, sizeof buffer);
         },
         {"\nXML: --- ORVANE_Ansi_To_UTF8 ---\n"}},
        {"parse and translate",
         [&](const Api &api) { api.ParseAndTranslate(in.c_str(), out.c_str(), &g_report); },
         {"\nXML: --- ORVANE_ParseAndTranslate ---\n", "\nXML: --- parse_and_translate ---\n",
          "\nXML: --- parse_and_translate return XML_RETOUR_OK ---\n",
          "\nXML: --- parse_and_translate XML_RETOUR_OK ---\n", "\nXML: Translation duration: ", " ms - " + out}},
        {"modifications",
         [&](const Api &api) { api.FileModifications(in.c_str(), out.c_str(), 1, &one); },
         {"\nXML: --- ORVANE_FileModifications ---\n", "\nXML: --- ORVANE_FileModificationsEx ---\n",
          "\nXML: Translation duration: ", "ms - " + out}},
        // A refused call runs nothing.
        {"modifications refused",
         [&](const Api &api) { api.FileModifications(in.c_str(), out.c_str(), 0, nullptr); },
         {"\nXML: --- ORVANE_FileModifications ---\n", "\nXML: --- ORVANE_FileModificationsEx ---\n"},
         {"Translation duration"}},
        {"modifications refused, the Ex form",
         [&](const Api &api) { api.FileModificationsEx(nullptr, out.c_str(), 1, &one, 0); },
         {"\nXML: --- ORVANE_FileModificationsEx ---\n"},
         {"Translation duration"}},
        {"xpath",
         [&](const Api &api) {
             // The first two calls name the file themselves. The Ex forms take no file name and
             // work on the document that XPath_Open holds, so they must stand between the opening
             // and the closing.
             int value = 0;
             char text[16];
             api.XPath_GetInt(in.c_str(), "number(//v)", &value);
             api.XPath_GetString(in.c_str(), "//v", text, sizeof text);
             api.XPath_Open(in.c_str());
             api.XPath_GetIntEx("number(//v)", &value);
             api.XPath_GetStringEx("//v", text, sizeof text, 0);
             api.XPath_Close();
         },
         {"\nXML: --- ORVANE_XPath_GetInt ---\n", "\nXML: --- ORVANE_XPath_GetString ---\n",
          "\nXML: --- ORVANE_XPath_Open ---\n", "\nXML: --- ORVANE_XPath_GetIntEx ---\n",
          "\nXML: --- ORVANE_XPath_GetStringEx Begin ---\n"}},
        {"buffers",
         [](const Api &api) {
             // The library allocates the translated buffer and hands over its address, so it is
             // given back through FreeBufferXML and not freed by the caller.
             char *buffer = nullptr;
             int length = 0;
             api.TranslateBufferXML("<r/>", &buffer, &length);
             api.FreeBufferXML(&buffer);
         },
         {"\nXML: --- ORVANE_TranslateBufferXML ---\n", "\nXML: --- ORVANE_FreeBufferXML ---\n"}},
        {"stop", [](const Api &api) { api.Close(); }, {"\nXML: --- ORVANE_Close ---\n"}},
    };
    install.writeIni(iniWith());
    runInChild(
        [&] {
            LoadedLibrary lib(install.libraryPath());
            ASSERT_TRUE(lib.loaded());
            keepLoaded(install);
            // The manager reads the library's keys when it is first used.
            lib->InitEx();
            switchTraceOn(lib.api());
            for (const Case &c : cases) {
                SCOPED_TRACE(c.name);
                // A fresh capture for each row, since several rows expect the same text, such as
                // the duration line, and one row forbids what another has just written.
                StderrCapture capture;
                c.call(lib.api());
                EXPECT_TRUE(traceHolds(capture.text(), c.lines, c.absent));
            }
        },
        install.path());
}

TEST(TraceLines, OverLongLinesAreCut) {
    TempInstall install;
    runInChild(
        [&] {
            LoadedLibrary lib(install.libraryPath());
            keepLoaded(install);
            switchTraceOn(lib.api());
            const std::string shortPath = "target.txt";
            // 26 characters of format and 214 of path make 240: too long to expand.
            const std::string longPath(214, 'p');
            {
                StderrCapture capture;
                lib->ProjectionXML(shortPath.c_str(), 1, 0, &g_report);
                lib->ProjectionXML(longPath.c_str(), 1, 0, &g_report);
                lib->ProjectionXML(longPath.substr(1).c_str(), 1, 0, &g_report);
                const std::string text = capture.text();
                EXPECT_TRUE(traced(text, "\nXML: Destruction du fichier target.txt\n"));
                EXPECT_TRUE(traced(text, "\nXML: Destruction du fichier %s\n"));
                // Expanded, then cut after 240 bytes, prefix included.
                const std::string cut = "\nXML: Destruction du fichier " + longPath.substr(0, 240 - 29);
                EXPECT_TRUE(traced(text, cut + "\nXML: "));
            }
            // A plain line of 240 characters or more loses its prefix and is cut at 240.
            const std::string source = std::string(300, 's') + ".xml";
            StderrCapture capture;
            short formats[22];
            lib->OuvertureTraductionXML(source.c_str(), formats, &g_report);
            const std::string head = "Ctrl ouverture : i_szFichierSource = ";
            // The words before the name take 37 characters, so 203 of the name remain within the
            // 240.
            const std::string cut = head + source.substr(0, 240 - head.size());
            const std::string text = capture.text();
            const std::size_t at = text.find(cut);
            ASSERT_NE(at, std::string::npos) << escaped(text);
            // Looks at the six bytes just before the line, where the prefix would stand. The test
            // on at keeps the subtraction from wrapping round when the line is found nearer to the
            // start.
            EXPECT_NE(text.substr(0, at).substr(at >= 6 ? at - 6 : 0), "\nXML: ");
            // The next line's prefix must begin right where the cut text ends.
            EXPECT_EQ(text.compare(at + cut.size(), 6, "\nXML: "), 0) << "nothing past the 240th byte";
        },
        install.path());
}

// The start, the language, the dictionaries and the conversion, from the
// state a host has brought the library into: each row in a fresh process
// whose current directory is a scratch folder, the trace switched on.
TEST(TraceLines, StartLanguageDictionariesAndConversion) {
    TempInstall install;
    install.writeIni(iniWith());
    writeFile(install.file("fr.xlf"), dictionary("fr", {{"P1", "Oui"}}));
    TempInstall::Options noCompanions;
    noCompanions.companions = false;
    // The second installation differs from the first only in having no companions and no
    // dictionary; each row names the one whose library it loads.
    TempInstall bare(noCompanions);
    bare.writeIni(iniWith());
    const std::string root = install.path();
    auto start = [](const Api &api) { api.Init(); };
    // French without a dictionary, enough for the rows that need a code page.
    auto startInFrench = [](const Api &api) {
        api.Init();
        api.SetLanguage("fr", "fr", 0, &g_report);
    };
    // Makes the call for a given number of bytes. The inner lambda holds the length by value
    // because it runs long after this function has returned.
    auto convert = [](int length) {
        return [length](const Api &api) {
            char destination[8] = "unset";
            int written = -3;
            api.Ansi_To_UTF8("abc", length, destination, &written, 8);
        };
    };
    // The step before the call may be null, which means that the library is only loaded and its
    // trace switched on. When whole is set, further lines in the trace are a failure, so those
    // rows pin the output exactly.
    struct Row {
        const char *situation;
        const TempInstall *installation;
        std::function<void(const Api &)> before;  // not captured
        std::function<void(const Api &)> call;
        std::vector<std::string> lines;  // in this order
        std::vector<std::string> absent = {};
        bool whole = false;  // the lines are the whole trace of the call
    } rows[] = {
        {"a start, a stop and a start again",
         &install,
         nullptr,
         [](const Api &api) {
             // The capture covers all three calls, so an error from the second start would show as
             // well as one from the first.
             api.Init();
             api.Close();
             api.Init();
         },
         {"\nXML: --- ORVANE_Init ---\n", "\nXML: --- ORVANE_Close ---\n"},
         {"ERROR", "Error"}},
        // The load error itself was traced when the manager was made, before the trace was on.
        {"a start without the companions",
         &bare,
         nullptr,
         start,
         {"\nXML: --- ORVANE_Init ---\n\nXML: Erreur LX_translateBufferUTF8\nXML:  ERROR LX32 initialization\n"},
         {"xmlsec"}},
        {"the companions loaded alone",
         &install,
         nullptr,
         [](const Api &api) { api.InitEx(); },
         {"\nXML: --- ORVANE_InitEx ---\n"},
         {},
         true},
        {"a language before the start",
         &install,
         nullptr,
         [](const Api &api) { api.SetLanguage("fr", "fr", 0, &g_report); },
         {"\nXML: --- ORVANE_SetLanguage ---\n\nXML: DLL non charg\xE9"
          "e"},
         {},
         true},
        // AddDicoEx writes the same entry line as AddDico.
        {"a dictionary that is not there",
         &install,
         start,
         [&](const Api &api) { api.AddDicoEx(root.c_str(), "missing", "xlf", "fr", &g_report, 0); },
         {"\nXML: --- ORVANE_AddDico ---\n\nXML:  LX_addDicoMap: missing \nXML:  Racine du dico : " + root +
          " \nXML:  Extension du dico : xlf \nXML:  Langue du dico : fr \nXML:  \n Ajout du dico a echoue \n"}},
        {"a conversion before any language",
         &install,
         nullptr,
         convert(3),
         {"\nXML: --- ORVANE_Ansi_To_UTF8 ---\n\nXML: ERROR : Uninitialized module !!!\n"},
         {},
         true},
        {"a conversion of no bytes",
         &install,
         startInFrench,
         convert(0),
         {"\nXML: --- ORVANE_Ansi_To_UTF8 ---\n\nXML: ERROR : i_len_from_string == 0 !!!\n"
          "\nXML: ERROR : Uninitialized module !!!\n"},
         {},
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        // A new folder for each row, because switching the trace on leaves an ini in the current
        // directory.
        TempDir scratch;
        runInChild(
            [&] {
                LoadedLibrary lib(row.installation->libraryPath());
                ASSERT_TRUE(lib.loaded());
                keepLoaded(*row.installation);
                // The trace goes on before the preparatory step, so that step is traced too; it
                // stays out of the comparison because the capture starts only after it.
                switchTraceOn(lib.api());
                if (row.before) row.before(lib.api());
                StderrCapture capture;
                row.call(lib.api());
                EXPECT_TRUE(traceHolds(capture.text(), row.lines, row.absent, row.whole));
            },
            scratch.path());
    }
}

// The projection workflow: the catalogue, the opening and the projection.
// The rows share one installation whose ./Orvane.ini switches the trace on
// at the first initialisation; its templates and work copies are made
// afresh for each row, which runs in a fresh process.
TEST(TraceLines, CatalogueOpeningAndProjection) {
    TempInstall install;
    install.writeIni(kTraceOn);
    // Writes one template. Type, version and format together identify it in the catalogue, and a
    // projection later picks it by the format; the body matters only to rows that look at the
    // result.
    auto modele = [&](const std::string &name, int type, const std::string &version, int format,
                      const std::string &body = "x") {
        install.addModele(name, modeleXsl(type, version, format, body));
    };
    auto source = [&](const std::string &name, int type, const std::string &version, const std::string &content = "") {
        writeFile(install.file(name), sourceXml(type, version, content));
    };
    // Makes a preparatory step: the language if one is named, then the catalogue, then the opening
    // of s.xml. An empty language leaves the language unset, so the row works without a
    // translation.
    auto opened = [](const std::string &language, const std::vector<std::pair<std::string, std::string>> &units) {
        return [language, units](Road &road) {
            if (!language.empty()) road.language(language, units);
            ASSERT_TRUE(road.catalogueThenOpen("s.xml"));
        };
    };
    // Serves both as preparation and as the traced call, depending on the column it is put in.
    auto catalogued = [](Road &road) { ASSERT_EQ(road.init(), XML_RETOUR_OK); };
    auto project = [](const std::string &target, int format, int mode = 0) {
        return [target, format, mode](Road &road) { road.project(target, format, mode); };
    };
    const std::string work = install.workDir(), modeles = install.modelesDir();
    // Listed three times in one row, once for each of the three formats that are refused there.
    const std::string refused = "\nXML: C_RunXML::projection => XML_ERR_FORMAT_CHOISI_NON_SOUTENU\n";
    struct Row {
        const char *situation;
        std::function<void()> setUp;         // the templates and data files
        std::function<void(Road &)> before;  // not captured
        std::function<void(Road &)> call;
        std::vector<std::string> lines;  // in this order
        std::vector<std::string> absent = {};
    } rows[] = {
        // ---- the catalogue
        {"duplicates: the first found is kept",
         [&] {
             // a and b agree in type 7, format 2 and version, since "1" and "1.0" count as the
             // same number, so b is dropped. c differs by its format, d by its version 1.1 and e
             // by its type, so these stay.
             modele("a.xsl", 7, "1", 2);
             modele("b.xsl", 7, "1.0", 2);  // same format, type and version
             modele("c.xsl", 7, "1.00", 3);
             modele("d.xsl", 7, "1.1", 2);
             modele("e.xsl", 9, "1", 2);
         },
         nullptr,
         catalogued,
         {"\nXML: \n === Modele XSL b.xsl ", "\nXML:  -- Suppression doublon XSL b.xsl",
          "\nXML: =======> OK (type = 7 , formatProj = 3, version = 1.0 )",
          "\nXML: =======> OK (type = 7 , formatProj = 2, version = 1.1 )"},
         {"Suppression doublon XSL a.xsl", "Suppression doublon XSL c.xsl", "Suppression doublon XSL d.xsl",
          "Suppression doublon XSL e.xsl"}},
        // Traced as OK, though no slot is left for it.
        {"a twenty-first template",
         [&] {
             // Formats 1 to 21 keep the templates from being duplicates of each other. The number
             // is padded to two digits so that the order of the names is that of the formats: t02
             // before t10, and t21 last.
             for (int format = 1; format <= 21; ++format) {
                 char name[16];
                 std::snprintf(name, sizeof name, "t%02d.xsl", format);
                 modele(name, 4, "2", format);
             }
         },
         nullptr,
         catalogued,
         {"=======> OK (type = 4 , formatProj = 21, version = 2.0 )"}},
        {"a projection before an opening",
         [&] {
             modele("a.xsl", 1, "1", 1);
             source("s.xml", 1, "1");
         },
         catalogued,
         project("out.txt", 1),
         {"\nXML: C_RunXML::projection\n\nXML: ERR SEQ"}},
        {"a second initialisation",
         [&] {
             // The second initialisation starts by deleting what the first run was working with,
             // which is why the expected lines name both the template and the opened source.
             modele("a.xsl", 1, "1", 1);
             source("s.xml", 1, "1");
         },
         opened("", {}),
         catalogued,
         {"\nXML: ------- REinitialisation", "\nXML: Destruction de " + modeles + "a.xsl",
          "\nXML: Destruction de " + install.file("s.xml"),
          "\nXML: C_RunXML::initialisation => return XML_RETOUR_OK\n"}},

        // ---- the opening
        {"an opening lists its formats",
         [&] {
             // Two templates fit the source, with formats 3 and 1. The first possible format is
             // reported as 3, that of a.xsl, so it is the first in the catalogue and not the
             // smallest.
             modele("a.xsl", 7, "1", 3);
             modele("b.xsl", 7, "1", 1);
             source("s.xml", 7, "1");
         },
         [](Road &road) {
             road.language("fr", {{"P1", "Un"}});
             ASSERT_EQ(road.init(), XML_RETOUR_OK);
         },
         [](Road &road) { road.open("s.xml"); },
         {"\nXML: --- OuvertureTraductionXML ---\n\nXML: C_RunXML::ouvertureTraduction\n"
          "\nXML: Ctrl ouverture : i_szFichierSource = s.xml\n",
          "\nXML: Type fichier 7\nNb de formats dispo 2\nPremier format possible 3\n"}},
        {"a source opened again",
         [&] {
             modele("a.xsl", 1, "1", 1);
             // Opening the second source deletes the first one from the installation, not merely
             // some copy of it.
             source("one.xml", 1, "1");
             source("two.xml", 1, "1");
         },
         [](Road &road) {
             ASSERT_EQ(road.init(), XML_RETOUR_OK);
             ASSERT_EQ(road.open("one.xml"), XML_RETOUR_OK);
         },
         [](Road &road) { road.open("two.xml"); },
         {"\nXML: --- REOUVERTURE ---\n", "\nXML: Destruction de " + install.file("one.xml")}},
        {"a translated source that fails its DTD",
         [&] {
             modele("a.xsl", 1, "1", 1);
             writeFile(install.file("source.dtd"), kSourceDtd);
             // The source is well formed but holds an element "other" that its DTD does not
             // accept, so it can be read and translated and fails at validation.
             writeFile(install.file("s.xml"),
                       withDoctype(sourceXml(1, "1", "<other/>"), "Projet", install.file("source.dtd")));
         },
         [](Road &road) {
             road.language("fr", {});
             // The row that expects a message about validity is also the one that passes true
             // here.
             ASSERT_EQ(road.init(true), XML_RETOUR_OK);
         },
         [](Road &road) { road.open("s.xml"); },
         // The copy lies in the process's run folder of the work folder.
         {"\nXML: Fichier traduit " + work + "orvane-", "/XML_TMP_TRADSOURCE.TRD.fr non VALIDE !!!"}},

        // ---- the projection
        {"a projection",
         [&] {
             modele("report.xsl", 3, "1.0", 1, "<p>@P1</p>");
             source("s.xml", 3, "1");
         },
         opened("fr", {{"P1", "Rapport"}}),
         project("report.html", 1, 1),
         {"\nXML: --- ORVANE_ProjectionXML ---\n\nXML: Destruction du fichier report.html\n"
          "\nXML: C_RunXML::projection\n",
          "\nXML: Xsl choisi: " + work + "orvane-", "/REPORT.XSL.fr", "\nXML: proj ok"}},
        {"formats that no template of the source offers",
         [&] {
             // The source has type 1 and version 1. Format 2 exists only for type 2, format 3 only
             // for version 2, and format 9 nowhere, so a format is refused when any of the three
             // does not match.
             modele("a.xsl", 1, "1", 1);
             modele("b.xsl", 2, "1", 2);  // another type
             modele("c.xsl", 1, "2", 3);  // another version
             source("s.xml", 1, "1");
         },
         opened("", {}),
         [](Road &road) {
             for (int format : {2, 3, 9}) road.project("out.txt", format);
         },
         {refused, refused, refused}},
        {"a language other than the opening's",
         [&] {
             modele("a.xsl", 1, "1", 1);
             source("s.xml", 1, "1", "<t>@P1</t>");
         },
         [&](Road &road) {
             // The translated copy is made at the opening, in French. Changing to German
             // afterwards does not translate the source again, so the projection finds no copy for
             // the current language and answers with an error.
             opened("fr", {{"P1", "Bonjour"}})(road);
             road.language("de", {{"P1", "Guten Tag"}});
         },
         project("out.txt", 1),
         {"\nXML: C_RunXML::projection => XML_ERR_OUVERTURE_FICHIER_TRADUIT\n"}},
        {"results without text: nothing, and elements alone",
         [&] {
             // The first template produces nothing and the second an element without any text;
             // both results are expected to count as a file of size 0.
             modele("a.xsl", 1, "1", 1, "");
             modele("b.xsl", 1, "1", 2, "<xsl:element name='x'/>");
             source("s.xml", 1, "1");
         },
         opened("", {}),
         [](Road &road) {
             for (int format : {1, 2}) road.project("out.txt", format);
         },
         {"\nXML: Erreur Fichier cible g\xE9n\xE9r\xE9 de taille = 0",
          "\nXML: Erreur Fichier cible g\xE9n\xE9r\xE9 de taille = 0"}},
        {"a template whose translated copy cannot be loaded",
         [&] {
             modele("a.xsl", 1, "1", 1);
             modele("b.xsl", 1, "1", 2);
             source("s.xml", 1, "1");
         },
         [&](Road &road) {
             road.language("fr", {});
             ASSERT_EQ(road.init(), XML_RETOUR_OK);
             // The catalogue is fixed: b is still in it, but can no longer be read.
             writeFile(modeles + "b.xsl", "<broken");
             ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
         },
         project("out.txt", 2),
         {"\nXML: Transformation error: Unable to load stylesheet: ", "\nXML: ERREUR PROJECTION !!!"}},
        {"transformations that fail",
         [&] {
             // Three projections fail at three stages. The message with terminate='yes' stops the
             // transformation itself, the folder that does not exist prevents the saving, and the
             // spoiled copy prevents the loading.
             modele("a.xsl", 1, "1", 1, "<xsl:message terminate='yes'>stop</xsl:message>");
             modele("b.xsl", 1, "1", 2);
             source("s.xml", 1, "1");
         },
         opened("fr", {}),
         [&](Road &road) {
             road.project("out.txt", 1);
             road.project("no/such/dir/out.txt", 2);  // a target that cannot be written
             // The source's copy spoiled after the opening.
             writeFile(runFolderIn(work) + "XML_TMP_TRADSOURCE.TRD.fr", "<broken");
             road.project("out.txt", 2);
         },
         {"\nXML: Transformation error: Unable to apply stylesheet: ",
          "\nXML: Transformation error: Unable to save result: ",
          "\nXML: Transformation error: Unable to load target file\n"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        // Both folders are emptied so that no template of an earlier row enters this row's
        // catalogue; a leftover could show up as a duplicate or offer a format that the row
        // expects to be refused.
        for (const std::string &folder : {install.modelesDir(), install.workDir()}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
        }
        row.setUp();
        drive(install, [&](Road &road) {
            if (row.before) row.before(road);
            // A failed assertion in the preparatory step leaves only that step. Without this check
            // the call would run from a state that the row did not intend, and its trace would
            // mislead.
            if (::testing::Test::HasFatalFailure()) return;
            StderrCapture capture;
            row.call(road);
            EXPECT_TRUE(traceHolds(capture.text(), row.lines, row.absent));
        });
    }
}

}  // namespace
