// The trace through the shared library: silent until an initialisation reads
// DEBUG=1 from ./Orvane.ini of the current directory, then the lines of every
// family of exports, with the cuts of over-long lines.
#include "WorkflowFixture.h"

#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

T_ErrorReport g_report;

TEST(TraceLines, NothingIsTracedBeforeTheFirstInitialisation) {
    TempInstall install;
    install.writeIni(kTraceOn);
    runInChild(
        [&] {
            LoadedLibrary lib(install.libraryPath());
            ASSERT_TRUE(lib.loaded());
            keepLoaded(install);
            {
                StderrCapture capture;
                EXPECT_EQ(lib->InitEx(), 1);
                lib->SetLanguage("fr", "fr", 0, &g_report);
                lib->ParseAndTranslate("absent.xml", "out.xml", &g_report);
                // libxml2's own messages may be there, no line of the library.
                EXPECT_EQ(capture.text().find("\nXML: "), std::string::npos) << escaped(capture.text());
            }
            {
                StderrCapture capture;
                EXPECT_EQ(lib->InitialisationXML(0, &g_report), 1);
                // The switch is read after the first lines of the call.
                EXPECT_EQ(capture.text().find("--- ORVANE_InitialisationXML ---"), std::string::npos);
                EXPECT_EQ(capture.text().find("C_RunXML::initialisation\n"), std::string::npos);
                EXPECT_TRUE(traced(capture.text(), "\nXML: C_RunXML::initialisation => return XML_RETOUR_OK\n"));
            }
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
                switchTraceOn(lib.api());
                if (c.ini != nullptr) writeFile("Orvane.ini", c.ini);
                else std::remove("Orvane.ini");
                EXPECT_EQ(lib->InitialisationXML(0, &g_report), 1);
                StderrCapture capture;
                lib->Init();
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
    struct Case {
        const char *name;
        std::function<void(const Api &)> call;
        std::vector<std::string> lines;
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
          "\nXML: --- parse_and_translate XML_RETOUR_OK ---\n", " ms - " + out}},
        {"modifications",
         [&](const Api &api) { api.FileModifications(in.c_str(), out.c_str(), 0, nullptr); },
         {"\nXML: --- ORVANE_FileModifications ---\n", "\nXML: --- ORVANE_FileModificationsEx ---\n"}},
        {"xpath",
         [&](const Api &api) {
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
                StderrCapture capture;
                c.call(lib.api());
                for (const std::string &line : c.lines) EXPECT_TRUE(traced(capture.text(), line));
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
            const std::string cut = head + source.substr(0, 240 - head.size());
            const std::string text = capture.text();
            const std::size_t at = text.find(cut);
            ASSERT_NE(at, std::string::npos) << escaped(text);
            EXPECT_NE(text.substr(0, at).substr(at >= 6 ? at - 6 : 0), "\nXML: ");
            EXPECT_EQ(text.compare(at + cut.size(), 6, "\nXML: "), 0) << "nothing past the 240th byte";
        },
        install.path());
}

}  // namespace
