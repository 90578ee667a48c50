// Amplification bounded everywhere. The held XPath file keeps its entity
// references and expands them at every read: a file whose references expand
// beyond 16 MiB and ten times its size answers no read, at once, through
// every XPath export. An element with more attributes than the limit
// (10,000) is refused by every parse, before libxml2's check of its
// attributes (quadratic in their number) can hold the call. Each call runs
// in a fresh process whose time is limited and whose peak memory is measured.
#include "ExportRunners.h"
#include "support/ReliabilitySupport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

constexpr unsigned kTimeLimit = 120;
constexpr long kMemoryCeilingMiB = 512;

// ~210 KB whose references expand to ~400 MB.
std::string nestedEntities() {
    std::string document = "<!DOCTYPE r [\n<!ENTITY a \"" + std::string(1000, 'x') + "\">\n<!ENTITY b \"";
    for (int i = 0; i < 20; ++i) document += "&a;";
    document += "\">\n]>\n<r><i>";
    for (int i = 0; i < 20000; ++i) document += "&b;";
    return document + "</i></r>\n";
}

// The same references, a few of them: well within the bound.
std::string fewEntities() {
    return "<!DOCTYPE r [<!ENTITY a \"xyz\"><!ENTITY b \"&a;&a;\">]>\n<r><i>&b;-&b;</i><i>&a;</i></r>\n";
}

std::string elementWithAttributes(int i_iCount, const std::string &i_sPrefix = std::string()) {
    std::string document = i_sPrefix + "<r";
    document.reserve(static_cast<std::size_t>(i_iCount) * 12 + 64);
    for (int i = 0; i < i_iCount; ++i) document += " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\"";
    return document + ">@P1</r>\n";
}

// One call in a fresh process: its answer ("" when it gave none), its time
// and its peak memory (-1 when the process did not end by itself).
struct Outcome {
    std::string answer;
    double seconds = 0;
    long memoryMiB = -1;
};

Outcome measure(const RobustInstall &i_install, const char *i_szName, Ready i_eReady,
                const std::function<int(const Api &)> &i_call) {
    const std::string answerFile = i_install.file("answer.txt");
    std::remove(answerFile.c_str());
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    outcome.memoryMiB = runInChildMeasured(
        [&] {
            LoadedLibrary library(i_install.libraryPath());
            ASSERT_TRUE(library.loaded());
            prepare(library.api(), i_install, i_eReady);
            if (::testing::Test::HasFatalFailure()) return;
            writeFile(answerFile, std::to_string(i_call(library.api())));
            finish(library.api());
        },
        i_install.path(), kTimeLimit);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.answer = exists(answerFile) ? readFile(answerFile) : std::string();
    std::printf("[ outcome  ] %-48s answer %s, %.2f s, peak %ld MiB\n", i_szName, outcome.answer.c_str(),
                outcome.seconds, outcome.memoryMiB);
    return outcome;
}

// ---- the XPath reads ----------------------------------------------------------------

struct Read {
    const char *name;
    std::function<int(const Api &, const std::string &path)> run;
};

int heldString(const Api &api, const std::string &path, const char *expression) {
    char buffer[64] = {};
    int answer = api.XPath_Open(path.c_str()) == 1 ? api.XPath_GetStringEx(expression, buffer, sizeof buffer, 0) : -1;
    api.XPath_Close();
    return answer;
}

const Read kReads[] = {
    {"GetString string(/)",
     [](const Api &api, const std::string &path) {
         char buffer[64] = {};
         return api.XPath_GetString(path.c_str(), "string(/)", buffer, sizeof buffer);
     }},
    {"GetInt string-length(/)",
     [](const Api &api, const std::string &path) {
         int value = 0;
         return api.XPath_GetInt(path.c_str(), "string-length(/)", &value);
     }},
    {"GetStrings //i, size query",
     [](const Api &api, const std::string &path) {
         char buffer[64] = {};
         int size = 0;
         return api.XPath_GetStrings(path.c_str(), "//i", ",", buffer, &size);
     }},
    {"GetStrings //i",
     [](const Api &api, const std::string &path) {
         char buffer[64] = {};
         int size = sizeof buffer;
         return api.XPath_GetStrings(path.c_str(), "//i", ",", buffer, &size);
     }},
    {"GetStringEx /r", [](const Api &api, const std::string &path) { return heldString(api, path, "/r"); }},
    {"GetStringEx contains(., 'y')",
     [](const Api &api, const std::string &path) { return heldString(api, path, "contains(/r, 'y')"); }},
    {"GetIntEx string-length(/r/i)",
     [](const Api &api, const std::string &path) {
         int value = 0;
         int answer = api.XPath_Open(path.c_str()) == 1 ? api.XPath_GetIntEx("string-length(/r/i)", &value) : -1;
         api.XPath_Close();
         return answer;
     }},
    {"OpenEx then GetStringEx",
     [](const Api &api, const std::string &path) {
         char buffer[64] = {};
         int answer = api.XPath_OpenEx(path.c_str(), kFixtureKey, 16) == 1
                          ? api.XPath_GetStringEx("string(/)", buffer, sizeof buffer, 0)
                          : 0;
         api.XPath_Close();
         return answer;
     }},
};

TEST(XPathAmplification, EveryReadOfAFileBeyondTheBoundFailsAtOnce) {
    RobustInstall install;
    const std::string path = install.file("nested.xml");
    writeFile(path, nestedEntities());
    for (const Read &read : kReads) {
        SCOPED_TRACE(read.name);
        Outcome outcome =
            measure(install, read.name, Ready::Language, [&](const Api &api) { return read.run(api, path); });
        EXPECT_EQ(outcome.answer, "0");
        EXPECT_GE(outcome.memoryMiB, 0);
        EXPECT_LT(outcome.memoryMiB, kMemoryCeilingMiB);
    }
}

// Within the bound the references are expanded as always.
TEST(XPathAmplification, AFileWithinTheBoundReadsItsReferences) {
    RobustInstall install;
    const std::string path = install.file("few.xml");
    writeFile(path, fewEntities());
    runInChild(
        [&] {
            LoadedLibrary library(install.libraryPath());
            ASSERT_TRUE(library.loaded());
            prepare(library.api(), install, Ready::Language);
            if (HasFatalFailure()) return;
            char buffer[64] = {};
            ASSERT_EQ(library->XPath_GetString(path.c_str(), "string(/r/i)", buffer, sizeof buffer), 1);
            EXPECT_STREQ(buffer, "xyzxyz-xyzxyz");
            int length = 0;
            ASSERT_EQ(library->XPath_GetInt(path.c_str(), "string-length(/)", &length), 1);
            EXPECT_EQ(length, 16);
            int size = sizeof buffer;
            ASSERT_EQ(library->XPath_GetStrings(path.c_str(), "//i", ";", buffer, &size), 1);
            EXPECT_STREQ(buffer, "xyzxyz-xyzxyz;xyz;");
        },
        install.path());
}

// ---- the attribute limit ----------------------------------------------------------------

// Every export, and a stylesheet that reads the document with document().
std::vector<ExportRunner> everyParse() {
    std::vector<ExportRunner> runners = exportRunners();
    runners.push_back({"ProjectXML with the document read by document()", Ready::Language,
                       [](const Api &api, const RobustInstall &i, const std::string &path, const std::string &) {
                           writeFile(i.file("reader.xsl"),
                                     "<xsl:stylesheet version=\"1.0\" "
                                     "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:template "
                                     "match=\"/\"><o><xsl:value-of select=\"count(document('" +
                                         path + "')//@*)\"/></o></xsl:template></xsl:stylesheet>");
                           return api.ProjectXML(i.doc().c_str(), i.file("reader.xsl").c_str(),
                                                 i.file("read.out").c_str(), 1, nullptr, 0);
                       }});
    return runners;
}

struct Attributes {
    const char *name;
    std::string (*make)();
    bool refused;
};

const Attributes kAttributes[] = {
    {"TenThousand", [] { return elementWithAttributes(10000); }, false},
    {"OneMore", [] { return elementWithAttributes(10001); }, true},
    {"TwoHundredThousand", [] { return elementWithAttributes(200000); }, true},
    {"TwoHundredThousandInUtf16",
     [] {
         std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + elementWithAttributes(200000);
         std::string utf16 = "\xFF\xFE";
         for (char c : utf8) {
             utf16 += c;
             utf16 += '\0';
         }
         return utf16;
     },
     true},
    {"TwoHundredThousandInAnEntity",
     [] {
         std::string element = elementWithAttributes(200000);
         element.pop_back();
         std::string quoted;
         for (char c : element) quoted += c == '"' ? std::string("&#34;") : std::string(1, c);
         return "<!DOCTYPE d [<!ENTITY big \"" + quoted + "\">]>\n<d>&big;</d>\n";
     },
     true},
};

void PrintTo(const Attributes &attributes, std::ostream *out) { *out << attributes.name; }

class AttributeLimit : public ::testing::TestWithParam<Attributes> {};

TEST_P(AttributeLimit, HoldsInEveryParse) {
    const Attributes &attributes = GetParam();
    RobustInstall install;
    const std::string path = install.file("attributes.xml");
    const std::string bytes = attributes.make();
    writeFile(path, bytes);
    for (const ExportRunner &e : everyParse()) {
        // A text from memory is UTF-8: the host hands the library no other.
        if (bytes.compare(0, 2, "\xFF\xFE") == 0 && std::strstr(e.name, "Buffer") != nullptr) continue;
        SCOPED_TRACE(e.name);
        Outcome outcome =
            measure(install, e.name, e.ready, [&](const Api &api) { return e.run(api, install, path, bytes); });
        EXPECT_GE(outcome.memoryMiB, 0);
        EXPECT_LT(outcome.memoryMiB, kMemoryCeilingMiB);
        // The documents beyond the limit are refused everywhere; the one at
        // the limit passes wherever its content can (it has no header, so the
        // workflow finds no format for it).
        if (attributes.refused) {
            EXPECT_EQ(outcome.answer, "0");
        } else if (std::strcmp(e.name, "OuvertureTraductionXML") != 0) {
            EXPECT_EQ(outcome.answer, "1");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Elements, AttributeLimit, ::testing::ValuesIn(kAttributes),
                         [](const ::testing::TestParamInfo<Attributes> &info) { return std::string(info.param.name); });

// The file whose reads the XPath exports refuse is refused by every parse
// that substitutes its references, under the same rule.
TEST(TreeAmplification, EveryParseRefusesAFileBeyondTheBound) {
    RobustInstall install;
    const std::string path = install.file("nested.xml");
    const std::string bytes = nestedEntities();
    writeFile(path, bytes);
    for (const ExportRunner &e : everyParse()) {
        // The held file keeps its references: it opens, and count() needs no
        // expansion.
        if (std::strncmp(e.name, "XPath_", 6) == 0) continue;
        SCOPED_TRACE(e.name);
        Outcome outcome =
            measure(install, e.name, e.ready, [&](const Api &api) { return e.run(api, install, path, bytes); });
        EXPECT_EQ(outcome.answer, "0");
        EXPECT_GE(outcome.memoryMiB, 0);
        EXPECT_LT(outcome.memoryMiB, kMemoryCeilingMiB);
    }
}

}  // namespace
