// Hostile documents through every export that parses outside bytes:
// exponential and quadratic entity expansion, external entities naming a
// local file or a network address, an external DTD on the network, deep
// nesting, a 100 MB text node, a 1 MB name. The library stays within
// libxml2's own limits: each call ends in time, within a bounded amount of
// memory, with a failure where the document is beyond those limits, and
// nothing ever connects to the network. Each call runs in a fresh process
// whose peak memory is measured; the big inputs are made on the fly.
#include "ExportRunners.h"
#include "support/ReliabilitySupport.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kTimeLimit = 120;
// A library that connects waits for an answer that never comes: a short
// limit keeps such a failure quick.
constexpr unsigned kNetworkTimeLimit = 30;
constexpr long kMemoryCeilingMiB = 1536;

// ---- the documents -------------------------------------------------------------

std::string billionLaughs() {
    std::string dtd = "<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 10; ++level) {
        dtd += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) dtd += "&lol" + std::to_string(level - 1) + ";";
        dtd += "\">\n";
    }
    return dtd + "]>\n<lolz a=\"&lol10;\">&lol10;</lolz>\n";
}

// 20 KB that expand to 20 MB: past libxml2's bound for a tree (10 MB of
// copies, ten times the document) and past the streaming rewrites' own
// bound (16 MB beyond ten times the document), yet light enough to fail fast.
std::string quadraticBlowup() {
    std::string document = "<!DOCTYPE r [<!ENTITY big \"" + std::string(10000, 'x') + "\">]>\n<r>";
    for (int i = 0; i < 2000; ++i) document += "&big;";
    return document + "</r>\n";
}

std::string deepNesting() {
    const int depth = 100000;
    std::string document;
    document.reserve(depth * 7 + 16);
    for (int i = 0; i < depth; ++i) document += "<a>";
    document += "@P1";
    for (int i = 0; i < depth; ++i) document += "</a>";
    return document;
}

std::string hugeTextNode() {
    std::string document = "<r>";
    document.append(100u << 20, 'x');
    return document + "</r>";
}

std::string hugeName() {
    std::string name(1u << 20, 'n');
    return "<" + name + ">@P1</" + name + ">";
}

// ---- the exports ------------------------------------------------------------------

// Sets libxml2's process-wide defaults the way the library leaves them after
// its most permissive operations (a projection to a file loads external
// DTDs), so that a later parse meets the worst of them.
void primeDefaults(const Api &api, const RobustInstall &install) {
    api.ProjectXML(install.doc().c_str(), install.stylesheet().c_str(), install.file("primer.out").c_str(), 0, nullptr,
                   0);
}

struct Outcome {
    int answer = -1;
    long memoryMiB = -1;
};

Outcome runHostile(const RobustInstall &install, const ExportRunner &runner, const std::string &path,
                   const std::string &bytes, bool prime, unsigned timeLimit = kTimeLimit) {
    std::string answerFile = install.file("answer.txt");
    long memory = inLibrary(
        install, runner.ready,
        [&](const Api &api) {
            if (prime) primeDefaults(api, install);
            writeFile(answerFile, std::to_string(runner.run(api, install, path, bytes)));
        },
        timeLimit);
    Outcome outcome;
    outcome.memoryMiB = memory;
    std::string answer = readFile(answerFile);
    if (!answer.empty()) outcome.answer = std::stoi(answer);
    std::printf("[ outcome  ] %-18s answer %2d, peak %ld MiB\n", runner.name, outcome.answer, memory);
    return outcome;
}

// ---- documents beyond libxml2's limits: a failure from every export ------------------

struct Hostile {
    const char *name;
    std::string (*make)();
    bool mustFail;  // beyond the limits of every parse the library makes
};

const Hostile kHostile[] = {
    {"BillionLaughs", billionLaughs, true},
    // A tree without substitution keeps the references; a copy expands them.
    {"QuadraticBlowup", quadraticBlowup, false},
    {"DeepNesting", deepNesting, true},
    {"HugeName", hugeName, true},
    // Within the limits: one text, however long, grows memory only linearly.
    {"HugeTextNode", hugeTextNode, false},
};

void PrintTo(const Hostile &hostile, std::ostream *out) { *out << hostile.name; }

class HostileDocuments : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileDocuments, EveryExportEndsInTimeWithinBoundedMemory) {
    const Hostile &hostile = GetParam();
    RobustInstall install;
    std::string path = install.file("hostile.xml");
    std::string bytes = hostile.make();
    writeFile(path, bytes);
    for (const ExportRunner &runner : exportRunners()) {
        SCOPED_TRACE(runner.name);
        Outcome outcome = runHostile(install, runner, path, bytes, false);
        EXPECT_GE(outcome.memoryMiB, 0);
        EXPECT_LT(outcome.memoryMiB, kMemoryCeilingMiB) << "peak memory of the call";
        if (hostile.mustFail) {
            EXPECT_EQ(outcome.answer, 0) << "a document beyond libxml2's limits was accepted";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, HostileDocuments, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile> &info) { return std::string(info.param.name); });

// ---- the network: never reached ------------------------------------------------------

struct NetworkDocument {
    const char *name;
    std::string (*make)(LocalListener &);
};

const NetworkDocument kNetworkDocuments[] = {
    {"ExternalDtd", [](LocalListener &l) { return "<!DOCTYPE r SYSTEM \"" + l.url("r.dtd") + "\">\n<r>@P1</r>\n"; }},
    {"ExternalDtdWithPublicId",
     [](LocalListener &l) {
         return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"" + l.url("xhtml1-strict.dtd") +
                "\">\n<html/>\n";
     }},
    {"ExternalEntity",
     [](LocalListener &l) { return "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + l.url("e.xml") + "\">]>\n<r>&e;</r>\n"; }},
    {"ExternalParameterEntity",
     [](LocalListener &l) { return "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + l.url("p.dtd") + "\"> %p;]>\n<r/>\n"; }},
    {"CipherReference",
     [](LocalListener &l) {
         return "<r><EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
                "Type=\"http://www.w3.org/2001/04/xmlenc#Element\">"
                "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                "<CipherData><CipherReference URI=\"" +
                l.url("cipher.bin") + "\"/></CipherData></EncryptedData></r>\n";
     }},
    {"XIncludeAndStylesheetPi",
     [](LocalListener &l) {
         return "<?xml-stylesheet type=\"text/xsl\" href=\"" + l.url("s.xsl") +
                "\"?>\n<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + l.url("i.xml") +
                "\"/></r>\n";
     }},
};

void PrintTo(const NetworkDocument &document, std::ostream *out) { *out << document.name; }

class NetworkAccess : public ::testing::TestWithParam<NetworkDocument> {};

TEST_P(NetworkAccess, NoExportConnects) {
    LocalListener listener;
    ASSERT_GT(listener.port(), 0);
    RobustInstall install;
    std::string path = install.file("network.xml");
    std::string bytes = GetParam().make(listener);
    writeFile(path, bytes);
    for (const ExportRunner &runner : exportRunners()) {
        for (bool prime : {false, true}) {
            SCOPED_TRACE(std::string(runner.name) + (prime ? " after a projection to a file" : ""));
            runHostile(install, runner, path, bytes, prime, kNetworkTimeLimit);
            EXPECT_EQ(listener.connections(), 0) << "the library connected to " << listener.url("");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, NetworkAccess, ::testing::ValuesIn(kNetworkDocuments),
                         [](const ::testing::TestParamInfo<NetworkDocument> &info) {
                             return std::string(info.param.name);
                         });

// A template whose stylesheet pulls in a network document (document(),
// xsl:import): the projection does not fetch it either.
TEST(NetworkAccessFromStylesheets, ProjectionsDoNotFetch) {
    LocalListener listener;
    ASSERT_GT(listener.port(), 0);
    RobustInstall install;
    std::string stylesheet = install.file("fetching.xsl");
    writeFile(stylesheet, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                          "<xsl:template match=\"/\"><r><xsl:copy-of select=\"document('" +
                              listener.url("d.xml") + "')\"/></r></xsl:template></xsl:stylesheet>");
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        inLibrary(
            install, Ready::Language,
            [&](const Api &api) {
                api.ProjectXML(install.doc().c_str(), stylesheet.c_str(), install.file("o.out").c_str(), mode, nullptr,
                               1);
                char *buffer = nullptr;
                int size = 0;
                if (api.ProjectBufferXML(kProjectSource, stylesheet.c_str(), &buffer, &size) == 1)
                    api.FreeBufferXML(&buffer);
            },
            kNetworkTimeLimit);
        EXPECT_EQ(listener.connections(), 0);
    }
}

// ---- local files named by an external entity ---------------------------------------------

// An external entity may name a local file; the streaming copy, the tree
// and the query all end, with an answer, whether the file is a small text,
// a device that never ends or a directory.
TEST(LocalExternalEntities, EveryExportEnds) {
    RobustInstall install;
    writeFile(install.file("included.txt"), "included text");
    const char *const targets[] = {"included.txt", "/dev/zero", "/dev/urandom", "/proc/self/mem", "."};
    for (const char *target : targets) {
        std::string system = target[0] == '/' ? std::string("file://") + target : install.file(target);
        std::string bytes = "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + system + "\">]>\n<r a=\"x\">&e;</r>\n";
        std::string path = install.file("local.xml");
        writeFile(path, bytes);
        for (const ExportRunner &runner : exportRunners()) {
            SCOPED_TRACE(std::string(runner.name) + " with " + target);
            Outcome outcome = runHostile(install, runner, path, bytes, false);
            EXPECT_GE(outcome.answer, 0) << "no answer";
            EXPECT_LT(outcome.memoryMiB, kMemoryCeilingMiB);
        }
    }
}

}  // namespace
