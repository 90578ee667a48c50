/*
 * Sets up an installation filled with small XML fixtures and runs test bodies against its library
 * in a child process. The child loads the library, brings it step by step to the requested state,
 * runs the body and then closes what was opened, so library state does not leak from one test into
 * the next. Report records are filled with a pattern before a call and examined byte by byte after
 * it. A loopback listener shows whether a document made the library open a network connection.
 */
#include "support/ReliabilitySupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orvane::test {

// Sixteen characters without a terminating NUL, so this is not a C string and its length must be
// passed along.
const unsigned char kFixtureKey[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

const char kEncryptedProject[] =
    "<?xml version=\"1.0\"?>\n"
    "<projet><titre>@P1</titre><EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
    "Type=\"http://www.w3.org/2001/04/xmlenc#Element\">\n"
    "  <EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>\n"
    "  <KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><KeyName>CurrentKey</KeyName></KeyInfo>\n"
    "  <CipherData><CipherValue>T1u5OJ7cIn1MbR3qmR5JkLBbGFwR9VCJVHQzoDCN8ta0TPTf7sOHKeSRUGA6yQuL\n"
    "+UjU5+MA7CM3TLMZfCDf6g==</CipherValue></CipherData>\n"
    "</EncryptedData></projet>\n";

const char kProjectSource[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<projet>\n"
                              "  <XML_InfosGenerales><application>test</application><formatSortie>0</formatSortie>"
                              "<typeFichier>1</typeFichier><version>1</version></XML_InfosGenerales>\n"
                              "  <titre>@P1</titre>\n"
                              "  <montant>42</montant>\n"
                              "</projet>\n";

// With no parameter passed, mode keeps its default and the source project gives a sortie element
// with mode="Client" around the text of titre.
const char kProjectTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n"
    "  <xsl:param name=\"mode\" select=\"'Client'\"/>\n"
    "  <xsl:template name=\"infos\"><XML_InfosGenerales><application>test</application>"
    "<formatSortie>1</formatSortie><typeFichier>1</typeFichier><version>1</version>"
    "</XML_InfosGenerales></xsl:template>\n"
    "  <xsl:template match=\"/\"><sortie mode=\"{$mode}\"><xsl:value-of select=\"//titre\"/></sortie></xsl:template>\n"
    "</xsl:stylesheet>\n";

const char kIdentityStylesheet[] =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template>\n"
    "</xsl:stylesheet>\n";

namespace {

// 512 shifted left by 20 is 536,870,912 bytes.
constexpr unsigned long long kChildFileSizeLimit = 512u << 20;

// The unit's id, P1, is the code that the titre elements of the project fixtures carry as @P1.
const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
    "  <file source-language=\"en\" target-language=\"fr\" datatype=\"plaintext\" original=\"tests\"><body>\n"
    "    <trans-unit id=\"P1\"><source>Hello</source><target>Bonjour</target></trans-unit>\n"
    "  </body></file>\n"
    "</xliff>\n";

}  // namespace

RobustInstall::RobustInstall() : TempInstall() { populate(); }

RobustInstall::RobustInstall(const Options &options) : TempInstall(options) { populate(); }

// Runs in the body of both constructors, once the base class has made the installation. The
// template is added only where the options left a Modeles folder.
void RobustInstall::populate() {
    fs::create_directory(dictionaryRoot());
    writeFile(dictionaryRoot() + "/fr.xlf", kDictionary);
    if (exists(file("Modeles"))) addModele("modele.xsl", kProjectTemplate);
    writeFile(doc(), kProjectSource);
    writeFile(encrypted(), kEncryptedProject);
    writeFile(stylesheet(), kIdentityStylesheet);
}

// Each turn adds 251 bytes, a slash and a 250-character name, so the loop ends between 4201 and
// 4451 bytes unless the installation's own path is already longer.
std::string RobustInstall::overlongPath() const {
    // Components of a legal length, the whole past PATH_MAX (4096).
    std::string path = this->path();
    while (path.size() <= 4200) path += "/" + std::string(250, 'a');
    return path + "/doc.xml";
}

// The states build on one another: each return stops at the requested one, and later states run
// all the steps before it. A failed ASSERT leaves only this function, so a caller has to test for
// a fatal failure before going on.
void prepare(const Api &api, const RobustInstall &install, Ready ready) {
    if (ready == Ready::Loaded) return;
    ASSERT_NE(api.Init, nullptr);
    ASSERT_EQ(api.Init(), 1) << "ORVANE_Init";
    if (ready == Ready::Started) return;
    T_ErrorReport report{};
    ASSERT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1) << "ORVANE_SetLanguage";
    ASSERT_EQ(api.AddDico(install.dictionaryRoot().c_str(), "fr", "xlf", "fr", &report), 1) << "ORVANE_AddDico";
    if (ready == Ready::Language) return;
    ASSERT_EQ(api.InitialisationXML(0, &report), 1) << "ORVANE_InitialisationXML";
    if (ready == Ready::Catalogue) return;
    // Zeroed first, so the ones expected below can only come from the call.
    short formats[22] = {};
    ASSERT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 1)
        << "ORVANE_OuvertureTraductionXML: code " << report.m_iCode;
    ASSERT_EQ(formats[1], 1);
    ASSERT_EQ(formats[2], 1);
}

// Null entry points are skipped, which lets this run on a library that lacks them. The XPath file
// is closed before the library's general close.
void finish(const Api &api) {
    if (api.XPath_Close != nullptr) api.XPath_Close();
    if (api.Close != nullptr) api.Close();
}

long inLibrary(const RobustInstall &install, Ready ready, const std::function<void(const Api &)> &body,
               unsigned timeLimitSeconds, const std::function<void()> &before) {
    // The order matters: before can still change the environment that the library sees while
    // loading, and the library object outlives finish, which calls into it. A failed ASSERT inside
    // body returns here, so finish still runs.
    auto inChild = [&] {
        if (before) before();
        LoadedLibrary library(install.libraryPath());
        ASSERT_TRUE(library.loaded());
        prepare(library.api(), install, ready);
        if (::testing::Test::HasFatalFailure()) return;
        body(library.api());
        finish(library.api());
    };
    // A limit of zero means the plain child run, without the measured run's time and file size
    // limits.
    return timeLimitSeconds > 0 ? runInChildMeasured(inChild, install.path(), timeLimitSeconds)
                                : runInChild(inChild, install.path());
}

::testing::AssertionResult reportHolds(const T_ErrorReport &report, int code) {
    if (report.m_iCode != code)
        return ::testing::AssertionFailure() << "code " << report.m_iCode << ", expected " << code;
    // The bounded search cannot run past the array when the terminator is absent; a length equal
    // to the array size then means exactly that.
    std::size_t length = strnlen(report.m_szMessage, sizeof report.m_szMessage);
    if (length == sizeof report.m_szMessage) return ::testing::AssertionFailure() << "message without NUL";
    // For a 5-byte message, byte 5 is the terminator and every byte after it must be zero too, so
    // leftovers of an earlier, longer message are caught.
    for (std::size_t i = length; i < sizeof report.m_szMessage; ++i)
        if (report.m_szMessage[i] != 0)
            return ::testing::AssertionFailure() << "byte " << i << " of the message not rewritten";
    if (code == XML_RETOUR_OK && length != 0)
        return ::testing::AssertionFailure() << "a message after a success: " << report.m_szMessage;
    if (code != XML_RETOUR_OK && length == 0) return ::testing::AssertionFailure() << "no message for code " << code;
    return ::testing::AssertionSuccess();
}

T_ErrorReport dirtyReport() {
    T_ErrorReport report;
    // The pattern is non-zero in every byte, so any part of the message a call leaves untouched
    // fails the zero check in reportHolds.
    std::memset(&report, 0xA5, sizeof report);
    return report;
}

long runInChildMeasured(const std::function<void()> &body, const std::string &cwd, unsigned timeLimitSeconds) {
    ChildLimits limits;
    limits.seconds = timeLimitSeconds;
    // A runaway writer (an endless read of a device copied into a temporary
    // file, say) is stopped long before the disk fills.
    limits.fileSizeBytes = kChildFileSizeLimit;
    return runInChild(body, cwd, limits);
}

LocalListener::LocalListener() {
    // Non-blocking, so that connections() can empty the queue and return instead of waiting for a
    // client.
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so parallel tests do not collide; getsockname reads
    // the choice back below.
    address.sin_port = 0;
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_socket, 64) != 0) {
        // The test is marked as failed but construction goes on to its end, with the port still 0.
        ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
        return;
    }
    socklen_t length = sizeof address;
    getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
}

LocalListener::~LocalListener() {
    if (m_socket >= 0) close(m_socket);
}

// The slash is added here, so path is given without a leading one.
std::string LocalListener::url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

// Accepts and closes each waiting connection until accept4 fails, normally because the queue is
// empty. Three clients since the last call give 3, and an immediate second call gives 0. Nothing
// is read or answered, so a client sees its connection closed.
int LocalListener::connections() {
    int count = 0;
    for (;;) {
        int connection = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) break;
        close(connection);
        ++count;
    }
    return count;
}

}  // namespace orvane::test
