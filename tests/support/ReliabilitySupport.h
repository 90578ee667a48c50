// Helpers of the robustness tests (bad input, faults on disk, hostile
// documents): an installation with a dictionary, a template and small
// fixtures, the states a host brings the library into before a call, the
// check of a rewritten report record, and a child process with a time limit
// whose peak memory is measured.
#pragma once

#include "support/TestSupport.h"

#include <functional>
#include <string>

namespace orvane::test {

// A 16-byte AES key and a project file whose <secret> element was encrypted
// with it (aes128-cbc, by the xmlsec1 command).
extern const unsigned char kFixtureKey[16];
extern const char kEncryptedProject[];
// A project with an XML_InfosGenerales header of type 1, version 1.
extern const char kProjectSource[];
// A template of type 1, version 1, format 1 (XML output).
extern const char kProjectTemplate[];
// An identity stylesheet without header.
extern const char kIdentityStylesheet[];

// An installation with the companions, a French XLIFF dictionary
// (dict/fr.xlf: P1 -> "Bonjour"), Modeles/modele.xsl (kProjectTemplate) and,
// beside the library, doc.xml (kProjectSource), enc.xml (kEncryptedProject)
// and id.xsl (kIdentityStylesheet).
class RobustInstall : public TempInstall {
public:
    RobustInstall();
    explicit RobustInstall(const Options &options);
    std::string doc() const { return file("doc.xml"); }
    std::string encrypted() const { return file("enc.xml"); }
    std::string stylesheet() const { return file("id.xsl"); }
    std::string dictionaryRoot() const { return file("dict"); }
    // A path of more than 4096 bytes inside the installation (it names nothing).
    std::string overlongPath() const;

private:
    void populate();
};

// How far a host has brought the library before the call under test.
enum class Ready {
    Loaded,      // only loaded
    Started,     // ORVANE_Init
    Language,    // ORVANE_Init, ORVANE_SetLanguage fr, the dictionary added
    Catalogue,   // as Language, then ORVANE_InitialisationXML
    SourceOpen,  // as Catalogue, then doc.xml opened (format 1 listed)
};
// Brings the library to `ready`; fails the test when a step does not succeed.
void prepare(const Api &api, const RobustInstall &install, Ready ready);

// What a host does before it unloads the library: closes the held XPath
// file and stops the XML libraries.
void finish(const Api &api);

// Runs body in a fresh process whose current directory is the installation,
// with its library loaded and brought to `ready` (a step that fails ends the
// child before the body), then finished. With a time limit the child runs
// as runInChildMeasured runs it. `before`, when given, runs in the child
// before the library is loaded. Answers the child's peak memory in MiB.
long inLibrary(const RobustInstall &install, Ready ready, const std::function<void(const Api &)> &body,
               unsigned timeLimitSeconds = 0, const std::function<void()> &before = nullptr);

// The record after a call of the report convention: the code, its message
// NUL-terminated and zeros up to the end (all 260 bytes rewritten); an
// empty message for XML_RETOUR_OK, a non-empty one for a failure.
::testing::AssertionResult reportHolds(const T_ErrorReport &report, int code);
// A record filled with a pattern that no rewrite leaves behind.
T_ErrorReport dirtyReport();

// Runs body in a forked child with a time limit and a limit of 512 MiB on
// the size of any file it writes, like runInChild, and expects it to end
// without a failed assertion. Returns the child's peak
// resident memory in MiB (-1 when it did not end normally).
long runInChildMeasured(const std::function<void()> &body, const std::string &cwd, unsigned timeLimitSeconds);

// A listening TCP socket on 127.0.0.1 that counts the connections made to it.
class LocalListener {
public:
    LocalListener();
    ~LocalListener();
    LocalListener(const LocalListener &) = delete;
    LocalListener &operator=(const LocalListener &) = delete;
    int port() const { return m_port; }
    std::string url(const std::string &path) const;
    // Connections waiting to be accepted, or accepted since the last call.
    int connections();

private:
    int m_socket = -1;
    int m_port = 0;
};

}  // namespace orvane::test
