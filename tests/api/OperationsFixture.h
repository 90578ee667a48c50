// What the tests of the one-call operations share: an installation with
// the library started, French as the language and a small dictionary, and
// encrypted fixtures made in a child process with xmlsec.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane::test {

// Translation codes of the dictionary and their French texts.
inline const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"fr\" datatype=\"plaintext\" "
    "original=\"ops\"><body>\n"
    "<trans-unit id=\"P12\"><source>x</source><target>Bonjour</target></trans-unit>\n"
    "<trans-unit id=\"P13\"><source>x</source><target>Monde</target></trans-unit>\n"
    "<trans-unit id=\"T5\"><source>x</source><target>Titre</target></trans-unit>\n"
    "<trans-unit id=\"P14\"><source>x</source><target>&lt;b&gt;gras&amp;co</target></trans-unit>\n"
    "</body></file></xliff>\n";

// Starts the loaded library as a host does and sets French with the
// dictionary above (written into the installation).
inline void startWithFrench(const LoadedLibrary &lib, const TempInstall &dir) {
    ASSERT_TRUE(lib.loaded());
    ASSERT_NE(lib->Init, nullptr);
    // The companion by its path beside the library: under the sanitizers
    // dlopen's caller is the sanitizer runtime, whose search path does not
    // hold the library's own directory.
    dir.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    ASSERT_EQ(1, lib->Init());
    writeFile(dir.file("ops.xlf"), kDictionary);
    T_ErrorReport report{};
    ASSERT_EQ(1, lib->SetLanguage("fr", "fr", 0, &report)) << report.m_iCode;
    ASSERT_EQ(1, lib->AddDico(dir.path().c_str(), "ops", "xlf", "fr", &report)) << report.m_iCode;
}

// Runs body(lib, install) in a fresh process with the library of a fresh
// installation, started in French.
template <typename Body>
void withFrench(Body body) {
    EXPECT_IN_CHILD([&] {
        TempInstall install;
        LoadedLibrary lib(install.libraryPath());
        startWithFrench(lib, install);
        if (::testing::Test::HasFatalFailure()) return;
        body(lib, install);
    });
}

// An identity stylesheet and one of HTML output, written into a folder.
inline const char kIdentityXsl[] =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>"
    "<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template></xsl:stylesheet>";

}  // namespace orvane::test
