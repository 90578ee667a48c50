// Processes and threads side by side on one installation. Eight workers,
// each on data files of its own and in two languages, run 25 rounds of the
// families that shared work files and process-wide state: the catalogue,
// the opening and projection, a translated copy, an in-place modification,
// a decrypted projection, a translated buffer and an XPath read. Every
// output is compared byte for byte with the same call made alone, before
// the workers start: no difference and no unexpected code is allowed.
//
// Threads share the library's process-wide state as the host's calls set
// it: a worker keeps together, under a lock of the host's, the calls that
// build on the language or on the open source, as a host must.
#include "WorkflowFixture.h"
#include "support/ReliabilitySupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

constexpr int kWorkers = 8;
constexpr int kRounds = 25;
const char *const kLanguages[] = {"fr", "de"};

// A source of its own for each worker: texts to translate, a header for the
// catalogue's one template, and a field to modify.
std::string sourceOf(int worker) {
    return sourceXml(1, "1",
                     "<titre>@P1</titre><worker n=\"" + std::to_string(worker) + "\" label=\"@P2\">@P2 " +
                         std::to_string(worker) + "</worker>\n<montant>" + std::to_string(100 + worker) + "</montant>");
}

const char kReport[] = "<html><body><h1><xsl:value-of select='/Projet/titre'/></h1>"
                       "<p><xsl:value-of select='/Projet/worker/@label'/> <xsl:value-of select='/Projet/worker'/></p>"
                       "<p>mode <xsl:value-of select='$mode'/></p>\n</body></html>";

// An installation with the catalogue's template, both dictionaries, and the
// files of every worker.
class SharedInstall : public TempInstall {
public:
    SharedInstall() {
        writeIni(iniWith());
        addModele("report.xsl", modeleXsl(1, "1", 1, kReport, "html"));
        fs::create_directory(file("dict"));
        writeFile(file("dict/fr.xlf"), dictionary("fr", {{"P1", "Bonjour"}, {"P2", "Chantier"}}));
        writeFile(file("dict/de.xlf"), dictionary("de", {{"P1", "Guten Tag"}, {"P2", "Baustelle"}}));
        writeFile(file("id.xsl"), kIdentityStylesheet);
        for (int w = 0; w < kWorkers; ++w) {
            fs::create_directory(folder(w));
            writeFile(doc(w), sourceOf(w));
            writeFile(encrypted(w), kEncryptedProject);
        }
        fs::create_directory(file("alone"));
    }
    std::string folder(int w) const { return file("w" + std::to_string(w)); }
    std::string doc(int w) const { return folder(w) + "/doc.xml"; }
    std::string encrypted(int w) const { return folder(w) + "/enc.xml"; }
};

T_Modification montantRecord(const std::string &value) {
    T_Modification record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.szPath, "Projet/montant");
    std::strncpy(record.szValue, value.c_str(), sizeof record.szValue - 1);
    record.cKind = MODIFICATION_TEXT;
    return record;
}

// What one worker's calls answer: the outputs by name, and the codes that
// were not those of a success.
struct Outcome {
    std::map<std::string, std::string> outputs;
    std::vector<std::string> unexpected;
};

// Keeps together the calls that build on the process-wide language or on
// the open source; a process of its own needs none.
struct HostLocks {
    std::shared_mutex *language = nullptr;  // shared: a call that translates; unique: the language changes
};

// Makes the call, then reads the code its record received.
void checked(Outcome &io_outcome, const std::string &i_what, const std::function<int()> &i_call,
             const T_ErrorReport *i_pReport = nullptr) {
    const int iAnswer = i_call();
    const int iCode = i_pReport != nullptr ? i_pReport->m_iCode : XML_RETOUR_OK;
    if (iAnswer != 1 || iCode != XML_RETOUR_OK)
        io_outcome.unexpected.push_back(i_what + ": answer " + std::to_string(iAnswer) + ", code " +
                                        std::to_string(iCode));
}

void setLanguage(const Api &api, const std::string &language, Outcome &io_outcome) {
    T_ErrorReport report{};
    checked(
        io_outcome, "SetLanguage " + language,
        [&] { return api.SetLanguage(language.c_str(), language.c_str(), 0, &report); }, &report);
}

// One round of a worker. In a process of its own it may change the
// language at will; among threads the language is "fr" but inside the
// workflow's own sequence, which holds the host's lock alone.
void oneRound(const Api &api, const SharedInstall &install, int w, int r, bool i_bOwnProcess, HostLocks &io_locks,
              Outcome &io_outcome) {
    const std::string language = kLanguages[(w + r) % 2];
    const std::string oneCallLanguage = i_bOwnProcess ? language : std::string("fr");
    const std::string at = install.folder(w) + "/";
    T_ErrorReport report{};
    {
        // The workflow: the catalogue, an opening and a projection.
        std::unique_lock<std::shared_mutex> alone;
        if (io_locks.language != nullptr) alone = std::unique_lock<std::shared_mutex>(*io_locks.language);
        setLanguage(api, language, io_outcome);
        checked(
            io_outcome, "InitialisationXML", [&] { return api.InitialisationXML(0, &report); }, &report);
        short formats[22] = {};
        checked(
            io_outcome, "OuvertureTraductionXML",
            [&] { return api.OuvertureTraductionXML(install.doc(w).c_str(), formats, &report); }, &report);
        const std::string target = at + "projected.html";
        checked(
            io_outcome, "ProjectionXML", [&] { return api.ProjectionXML(target.c_str(), 1, r % 2, &report); }, &report);
        io_outcome.outputs["projection " + language + " mode " + std::to_string(r % 2)] = readFile(target);
        if (!i_bOwnProcess) setLanguage(api, "fr", io_outcome);
    }
    {
        std::shared_lock<std::shared_mutex> translating;
        if (io_locks.language != nullptr) translating = std::shared_lock<std::shared_mutex>(*io_locks.language);
        const std::string copy = at + "translated.xml";
        checked(
            io_outcome, "ParseAndTranslate",
            [&] { return api.ParseAndTranslate(install.doc(w).c_str(), copy.c_str(), &report); }, &report);
        io_outcome.outputs["translated " + oneCallLanguage] = readFile(copy);
        const std::string clear = at + "decrypted.xml";
        checked(io_outcome, "DecryptProjectXML", [&] {
            return api.DecryptProjectXML(install.encrypted(w).c_str(), install.file("id.xsl").c_str(), kFixtureKey, 16,
                                         clear.c_str());
        });
        io_outcome.outputs["decrypted " + oneCallLanguage] = readFile(clear);
        const std::string text = readFile(install.doc(w));
        char *buffer = nullptr;
        int length = 0;
        checked(io_outcome, "TranslateBufferXML",
                [&] { return api.TranslateBufferXML(text.c_str(), &buffer, &length); });
        if (buffer != nullptr) {
            io_outcome.outputs["buffer " + oneCallLanguage] = std::string(buffer, static_cast<std::size_t>(length));
            api.FreeBufferXML(&buffer);
        }
    }
    // In place, on a file of its own: no language involved.
    const std::string modified = at + "modified.xml";
    writeFile(modified, sourceOf(w));
    T_Modification record = montantRecord(std::to_string(w) + "-" + std::to_string(r));
    checked(io_outcome, "FileModificationsEx",
            [&] { return api.FileModificationsEx(modified.c_str(), nullptr, 1, &record, 0); });
    io_outcome.outputs["modified " + std::to_string(r)] = readFile(modified);
    char value[256] = {};
    checked(io_outcome, "XPath_GetString", [&] {
        return api.XPath_GetString(install.doc(w).c_str(), "string(/Projet/worker/@n)", value, sizeof value);
    });
    io_outcome.outputs["xpath"] = value;
}

// Loads the library of the installation, starts it with both dictionaries
// and runs body with it, as a host of this process.
void withLibrary(const SharedInstall &install, const std::function<void(const Api &)> &body) {
    LoadedLibrary library(install.libraryPath());
    ASSERT_TRUE(library.loaded());
    const Api &api = library.api();
    ASSERT_EQ(api.Init(), 1);
    T_ErrorReport report{};
    ASSERT_EQ(api.SetLanguage("fr", "fr", 0, &report), 1);
    for (const char *language : kLanguages)
        ASSERT_EQ(api.AddDico(install.file("dict").c_str(), language, "xlf", "", &report), 1) << language;
    body(api);
    finish(api);
}

// Every output each worker would get in each round, each call made alone:
// one worker after the other, one round after the other, in one process.
std::vector<Outcome> referenceOutcomes(const SharedInstall &install) {
    const std::string folder = install.file("alone");
    runInChild(
        [&] {
            withLibrary(install, [&](const Api &api) {
                HostLocks none;
                for (int w = 0; w < kWorkers; ++w) {
                    Outcome outcome;
                    for (int r = 0; r < kRounds; ++r) {
                        // Alone, each one-call output in both languages.
                        oneRound(api, install, w, r, true, none, outcome);
                        oneRound(api, install, w, r + 1, true, none, outcome);
                    }
                    ASSERT_TRUE(outcome.unexpected.empty()) << outcome.unexpected.front();
                    for (const auto &output : outcome.outputs)
                        writeFile(folder + "/" + std::to_string(w) + "." + output.first, output.second);
                }
            });
        },
        install.path());
    std::vector<Outcome> reference(kWorkers);
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dot = name.find('.');
        reference[static_cast<std::size_t>(std::stoi(name.substr(0, dot)))].outputs[name.substr(dot + 1)] =
            readFile(entry.path().string());
    }
    return reference;
}

// The differences of a worker's outputs from the reference: one line each.
std::vector<std::string> differences(const Outcome &i_outcome, const Outcome &i_reference, int w) {
    std::vector<std::string> lines;
    for (const auto &output : i_outcome.outputs) {
        auto expected = i_reference.outputs.find(output.first);
        if (expected == i_reference.outputs.end() || expected->second != output.second)
            lines.push_back("worker " + std::to_string(w) + ", " + output.first + ": " + escaped(output.second));
    }
    return lines;
}

TEST(Concurrency, ProcessesSideBySideGetWhatEachGetsAlone) {
    SharedInstall install;
    const std::vector<Outcome> reference = referenceOutcomes(install);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_FALSE(reference[0].outputs.empty());
    std::vector<pid_t> workers;
    for (int w = 0; w < kWorkers; ++w) {
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            childMain(
                [&] {
                    withLibrary(install, [&](const Api &api) {
                        HostLocks none;
                        int differing = 0, unexpected = 0;
                        for (int r = 0; r < kRounds; ++r) {
                            Outcome outcome;
                            oneRound(api, install, w, r, true, none, outcome);
                            std::vector<std::string> lines = differences(outcome, reference[w], w);
                            differing += static_cast<int>(lines.size());
                            unexpected += static_cast<int>(outcome.unexpected.size());
                            for (const std::string &line : lines) ADD_FAILURE() << "round " << r << ", " << line;
                            for (const std::string &line : outcome.unexpected)
                                ADD_FAILURE() << "round " << r << ", worker " << w << ", " << line;
                        }
                        writeFile(install.file("figures." + std::to_string(w)),
                                  std::to_string(differing) + " " + std::to_string(unexpected));
                    });
                },
                install.path());
        }
        workers.push_back(child);
    }
    int differing = 0, unexpected = 0;
    for (int w = 0; w < kWorkers; ++w) {
        int status = 0;
        ASSERT_EQ(waitpid(workers[static_cast<std::size_t>(w)], &status, 0), workers[static_cast<std::size_t>(w)]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << w << " failed (see above)";
        int d = 0, u = 0;
        if (std::sscanf(readFile(install.file("figures." + std::to_string(w))).c_str(), "%d %d", &d, &u) == 2) {
            differing += d;
            unexpected += u;
        } else {
            ADD_FAILURE() << "worker " << w << " gave no figures";
        }
    }
    std::printf("%d processes x %d rounds: %d differences, %d unexpected codes\n", kWorkers, kRounds, differing,
                unexpected);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(unexpected, 0);
}

TEST(Concurrency, ThreadsSideBySideGetWhatEachGetsAlone) {
    SharedInstall install;
    const std::vector<Outcome> reference = referenceOutcomes(install);
    ASSERT_FALSE(::testing::Test::HasFailure());
    runInChild(
        [&] {
            withLibrary(install, [&](const Api &api) {
                std::shared_mutex language;
                std::mutex report;
                std::atomic<int> differing{0}, unexpected{0};
                std::vector<std::string> lines;
                std::vector<std::thread> threads;
                for (int w = 0; w < kWorkers; ++w) {
                    threads.emplace_back([&, w] {
                        HostLocks locks{&language};
                        for (int r = 0; r < kRounds; ++r) {
                            Outcome outcome;
                            oneRound(api, install, w, r, false, locks, outcome);
                            std::vector<std::string> found = differences(outcome, reference[w], w);
                            differing += static_cast<int>(found.size());
                            unexpected += static_cast<int>(outcome.unexpected.size());
                            std::lock_guard<std::mutex> held(report);
                            for (const std::string &line : found)
                                lines.push_back("round " + std::to_string(r) + ", " + line);
                            for (const std::string &line : outcome.unexpected)
                                lines.push_back("round " + std::to_string(r) + ", worker " + std::to_string(w) + ", " +
                                                line);
                        }
                    });
                }
                for (std::thread &thread : threads) thread.join();
                for (const std::string &line : lines) ADD_FAILURE() << line;
                std::printf("%d threads x %d rounds: %d differences, %d unexpected codes\n", kWorkers, kRounds,
                            differing.load(), unexpected.load());
                EXPECT_EQ(differing.load(), 0);
                EXPECT_EQ(unexpected.load(), 0);
            });
        },
        install.path());
}

}  // namespace
