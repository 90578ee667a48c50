// What the workflow tests share: templates and data files made from their
// header values, dictionaries, and the road (start, language,
// initialisation, opening, projection) driven through the library of an
// installation in a fresh process.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

// A template: the XML_InfosGenerales header sits in a foreign-namespace
// top-level element, where libxslt ignores it and //XML_InfosGenerales finds it.
inline std::string modeleXsl(int type, const std::string &version, int format, const std::string &body,
                             const std::string &method = "text", const std::string &extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
           "<xsl:output method=\"" +
           method +
           "\" encoding=\"UTF-8\"/>\n"
           "<xsl:param name=\"mode\" select=\"'none'\"/>\n"
           "<orv:infos xmlns:orv=\"urn:orvane:template\"><XML_InfosGenerales><application>Test</application>"
           "<formatSortie>" +
           std::to_string(format) + "</formatSortie><typeFichier>" + std::to_string(type) + "</typeFichier><version>" +
           version + "</version></XML_InfosGenerales></orv:infos>\n" + extra + "<xsl:template match=\"/\">" + body +
           "</xsl:template>\n</xsl:stylesheet>\n";
}

// A template of the catalogue: its name in Modeles/, its header values and
// what its one template writes.
struct Modele {
    std::string name;
    int type;
    std::string version;
    int format;
    std::string body;
    std::string method = "text";
};
inline void addModeles(const TempInstall &install, const std::vector<Modele> &modeles) {
    for (const Modele &m : modeles) install.addModele(m.name, modeleXsl(m.type, m.version, m.format, m.body, m.method));
}

// A data file with its header; `content` goes after the header.
inline std::string sourceXml(int type, const std::string &version, const std::string &content = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Projet><XML_InfosGenerales><application>Test</application>"
           "<typeFichier>" +
           std::to_string(type) + "</typeFichier><version>" + version + "</version></XML_InfosGenerales>" + content +
           "</Projet>\n";
}

inline std::string dictionary(const std::string &language,
                              const std::vector<std::pair<std::string, std::string>> &units) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\" "
                       "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file source-language=\"en\" "
                       "target-language=\"" +
                       language + "\" datatype=\"plaintext\" original=\"wf\"><body>\n";
    for (const auto &unit : units)
        text += "<trans-unit id=\"" + unit.first + "\"><source>x</source><target>" + unit.second +
                "</target></trans-unit>\n";
    return text + "</body></file></xliff>\n";
}

// A data file's DTD: the header, then items.
inline const char kSourceDtd[] =
    "<!ELEMENT Projet (XML_InfosGenerales, item*)>\n"
    "<!ELEMENT XML_InfosGenerales (application, typeFichier, version)>\n"
    "<!ELEMENT application (#PCDATA)><!ELEMENT typeFichier (#PCDATA)><!ELEMENT version (#PCDATA)>\n"
    "<!ELEMENT item (#PCDATA)>\n";

// The document with a DOCTYPE naming `dtd` for `root`, after its declaration.
inline std::string withDoctype(const std::string &xml, const std::string &root, const std::string &dtd) {
    std::size_t end = xml.find("?>") + 2;
    return xml.substr(0, end) + "\n<!DOCTYPE " + root + " SYSTEM \"" + dtd + "\">" + xml.substr(end);
}

// The formats listed by an opening, in their order.
inline std::vector<int> listed(const short *formats) {
    std::vector<int> list;
    for (int i = 0; i < formats[1] && i < 20; ++i) list.push_back(formats[2 + i]);
    return list;
}

// The installation's Orvane.ini: the translation library named by its path
// (a sanitizer's dlopen does not search the loading library's RUNPATH for a
// bare name), plus the given lines.
inline std::string iniWith(const std::string &lines = std::string()) {
    return "[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n" + lines;
}
inline const std::string kTraceOn = iniWith("DEBUG=1\n");

// Keeps the library loaded until the child ends, as in a host: the leak check
// then sees what the library still holds instead of what an unload orphaned.
inline void keepLoaded(const TempInstall &install) {
    EXPECT_NE(dlopen(install.libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// The library of an installation, driven as a host drives it.
class Road {
public:
    explicit Road(const TempInstall &install) : m_install(install), m_lib(prepared(install)) {
        if (m_lib.loaded()) keepLoaded(install);
    }
    // A host that started the library closes it.
    ~Road() {
        if (m_started && m_lib.loaded()) m_lib->Close();
    }
    Road(const Road &) = delete;
    Road &operator=(const Road &) = delete;
    const Api &api() const { return m_lib.api(); }
    bool loaded() const { return m_lib.loaded(); }

    // ORVANE_Init, then the language with a dictionary of its own.
    void language(const std::string &id, const std::vector<std::pair<std::string, std::string>> &units) {
        start();
        if (::testing::Test::HasFatalFailure()) return;
        const std::string name = "wf_" + id;
        writeFile(m_install.file(name + ".xlf"), dictionary(id, units));
        T_ErrorReport report{};
        ASSERT_EQ(1, m_lib->SetLanguage(id.c_str(), id.c_str(), 0, &report)) << report.m_iCode;
        ASSERT_EQ(1, m_lib->AddDico(m_install.path().c_str(), name.c_str(), "xlf", id.c_str(), &report))
            << report.m_iCode;
    }
    // ORVANE_Init, once.
    void start() {
        ASSERT_TRUE(m_lib.loaded());
        if (!m_started) {
            ASSERT_EQ(1, m_lib->Init());
        }
        m_started = true;
    }
    int init(bool validation = false) {
        T_ErrorReport report{};
        int answer = m_lib->InitialisationXML(validation ? 1 : 0, &report);
        EXPECT_EQ(answer, report.m_iCode == 0 ? 1 : 0);
        return report.m_iCode;
    }
    int open(const std::string &source) {
        T_ErrorReport report{};
        report.m_iCode = -1;
        int answer = m_lib->OuvertureTraductionXML(source.c_str(), m_formats, &report);
        EXPECT_EQ(answer, report.m_iCode == 0 ? 1 : 0);
        return report.m_iCode;
    }
    int openEx(const std::string &source, const char *version, const int *type) {
        T_ErrorReport report{};
        report.m_iCode = -1;
        int answer = m_lib->OuvertureTraductionExXML(source.c_str(), m_formats, version, type, &report);
        EXPECT_EQ(answer, report.m_iCode == 0 ? 1 : 0);
        return report.m_iCode;
    }
    // The catalogue built, then `source` opened: both must succeed.
    ::testing::AssertionResult catalogueThenOpen(const std::string &source, bool validation = false) {
        int code = init(validation);
        if (code != XML_RETOUR_OK) return ::testing::AssertionFailure() << "ORVANE_InitialisationXML: code " << code;
        code = open(source);
        if (code != XML_RETOUR_OK)
            return ::testing::AssertionFailure() << "ORVANE_OuvertureTraductionXML of " << source << ": code " << code;
        return ::testing::AssertionSuccess();
    }
    int project(const std::string &target, int format, int mode = 0) {
        T_ErrorReport report{};
        report.m_iCode = -1;
        int answer = m_lib->ProjectionXML(target.c_str(), format, mode, &report);
        EXPECT_EQ(answer, report.m_iCode == 0 ? 1 : 0);
        return report.m_iCode;
    }
    const short *formats() const { return m_formats; }
    std::vector<int> listed() const { return orvane::test::listed(m_formats); }

private:
    static std::string prepared(const TempInstall &install) {
        if (!exists(install.file("Orvane.ini"))) install.writeIni(iniWith());
        return install.libraryPath();
    }

    const TempInstall &m_install;
    LoadedLibrary m_lib;
    bool m_started = false;
    short m_formats[22] = {};
};

// Runs body in a fresh process whose current directory is `cwd` (the
// installation's folder by default), with the installation's library
// driven by a road.
inline void drive(const TempInstall &install, const std::function<void(Road &)> &body,
                  const std::string &cwd = std::string()) {
    runInChild(
        [&] {
            Road road(install);
            ASSERT_TRUE(road.loaded());
            body(road);
        },
        cwd.empty() ? install.path() : cwd);
}

// True when `part` occurs in `text`, with both shown escaped otherwise.
inline ::testing::AssertionResult traced(const std::string &text, const std::string &part) {
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing: " << escaped(part) << "\nin:\n" << escaped(text);
}

}  // namespace orvane::test
