// The translation cache ([GENERAL] TRANSLATION_CACHE=1): a second opening of
// a source that nothing changed takes its copies from the cache and projects
// the same bytes; any change of what a copy depends on makes it stale; off,
// nothing of it appears; a target in the cache is refused; processes that
// race on one key all project whole copies. Each opening runs in a process of
// its own, as the cache serves the processes of one user.
#include "WorkflowFixture.h"
#include "support/Deployment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// The cases with the cache off keep DEBUG=1 as well, so that the cache setting is what tells them
// apart from this one.
const std::string kCacheOn = iniWith("DEBUG=1\nTRANSLATION_CACHE=1\n");
// The template writes the source's one item, through a translated title.
const char kTemplateBody[] = "<xsl:text>@P2</xsl:text>:<xsl:value-of select='/Projet/item'/>";
// The library's own trace text, matched byte for byte. If its wording changed, cachedName would
// find nothing and every copy would count as freshly translated.
const char kCacheLine[] = "Copie traduite reprise du cache : ";

// The cache folder beside the installation's Work/.
std::string cacheFolderOf(const TempInstall &install) {
    // The effective user's number is part of the name: for user 1000 it is "orvane-cache-1000/".
    // The closing slash lets callers append a file name directly; a caller that needs the bare
    // path has to remove it.
    return install.file("orvane-cache-" + std::to_string(geteuid())) + "/";
}

// What one process's opening did and projected.
struct Opening {
    // Stays at -1 when the process left no readable result, which no test accepts as success.
    int code = -1;
    std::string projected;
    std::string trace;
    // The copies that the trace says came from the cache (their names in the run folder).
    bool sourceFromCache() const { return cachedName("XML_TMP_TRADSOURCE.TRD."); }
    // The trace gives the template a.xsl in capitals, hence the spelling searched for.
    bool templateFromCache() const { return cachedName("A.XSL."); }
    // Looks for the name on the cache lines alone, since a copy may be named elsewhere in the
    // trace for other reasons. It goes from one kCacheLine to the next and cuts the trace at the
    // line's end before searching.
    bool cachedName(const std::string &name) const {
        std::size_t at = 0;
        while ((at = trace.find(kCacheLine, at)) != std::string::npos) {
            // On a last line without a newline, end is npos; substr then clips the length and
            // takes the rest of the trace.
            const std::size_t end = trace.find('\n', at);
            if (trace.substr(at, end - at).find(name) != std::string::npos) return true;
            // Steps past the start of this match, or the next find would return it again without
            // end.
            at += 1;
        }
        return false;
    }
};

// How a host drives one opening.
struct Settings {
    std::string language = "fr";
    std::vector<std::string> dictionaries = {"wf_fr"};
    // Left empty, SetBackupLanguages is not called at all.
    std::string backups;
    bool validation = false;
    // openInProcess reads back out.txt whatever the target is, so with another target the
    // projected text comes back empty and the code has to be judged instead.
    std::string target = "out.txt";
};

// One process: the language and its dictionaries (files that exist), the
// catalogue, the opening of s.xml and a projection to format 1, with the
// trace captured. The result comes back through a file.
Opening openInProcess(const TempInstall &install, const Settings &settings,
                      const std::vector<std::string> &environment = {}) {
    const std::string result = install.file("opening.result");
    // An installation is opened several times, so the earlier result is removed first; otherwise a
    // process that died early would seem to have given the previous answer.
    fs::remove(result);
    drive(install, [&](Road &road) {
        // putenv keeps the pointer instead of copying the string. The strings belong to the
        // caller's vector, which outlives the process's work. They are set before start so that
        // the library finds them from the beginning.
        for (const std::string &variable : environment) putenv(const_cast<char *>(variable.c_str()));
        road.start();
        T_ErrorReport report{};
        std::string trace;
        int code = -1;
        {
            // The inner block bounds what counts as trace: the language, the dictionaries, the
            // catalogue, the opening and the projection. The text is taken out before the capture
            // ends.
            StderrCapture capture;
            ASSERT_EQ(1, road.api().SetLanguage(settings.language.c_str(), settings.language.c_str(), 0, &report));
            if (!settings.backups.empty()) {
                ASSERT_EQ(1, road.api().SetBackupLanguages(settings.backups.c_str(), &report));
            }
            for (const std::string &name : settings.dictionaries)
                ASSERT_EQ(1, road.api().AddDico(install.path().c_str(), name.c_str(), "xlf", settings.language.c_str(),
                                                &report));
            ASSERT_EQ(road.init(settings.validation), XML_RETOUR_OK);
            code = road.open("s.xml");
            // The projection runs only after a successful opening, so code is that of the first of
            // the two to fail, or of the projection.
            if (code == XML_RETOUR_OK) code = road.project(settings.target, 1);
            trace = capture.text();
        }
        const std::string projected = exists("out.txt") ? readFile("out.txt") : std::string();
        // Removed so that the next opening in this installation cannot read this one's projection.
        fs::remove("out.txt");
        // The layout is the code, a newline, the length of the projection, a newline, the
        // projection, then the trace. For "Titre:Un" the length is 8. Counting the bytes lets the
        // projection hold newlines of its own without running into the trace.
        writeFile(result, std::to_string(code) + "\n" + std::to_string(projected.size()) + "\n" + projected + trace);
    });
    Opening opening;
    const std::string bytes = readFile(result);
    const std::size_t first = bytes.find('\n');
    const std::size_t second = bytes.find('\n', first + 1);
    // Without both newlines the result is not whole, and the untouched Opening with code -1 goes
    // back.
    if (first == std::string::npos || second == std::string::npos) return opening;
    opening.code = std::stoi(bytes.substr(0, first));
    const std::size_t size = std::stoul(bytes.substr(first + 1, second - first - 1));
    opening.projected = bytes.substr(second + 1, size);
    opening.trace = bytes.substr(second + 1 + size);
    return opening;
}

// An installation with one template of type 7, a source with an item and
// the two dictionaries the cases use.
void prepare(const TempInstall &install, const std::string &ini = kCacheOn) {
    // With these files a French opening projects "Titre:Un": the template's @P2 gives "Titre", and
    // the source's item @P1 gives "Un". P3 of more_fr is used by neither, so adding that
    // dictionary changes what the copies depend on but not the text.
    install.writeIni(ini);
    addModeles(install, {{"a.xsl", 7, "1", 1, kTemplateBody}});
    writeFile(install.file("s.xml"), sourceXml(7, "1", "<item>@P1</item>"));
    writeFile(install.file("wf_fr.xlf"), dictionary("fr", {{"P1", "Un"}, {"P2", "Titre"}}));
    writeFile(install.file("wf_de.xlf"), dictionary("de", {{"P1", "Eins"}, {"P2", "Titel"}}));
    writeFile(install.file("more_fr.xlf"), dictionary("fr", {{"P3", "Trois"}}));
}

// A file given a modification time one minute later, its bytes unchanged.
void touchLater(const std::string &path) {
    struct stat status {};
    ASSERT_EQ(0, stat(path.c_str(), &status));
    // The access time is written back as it was; just the modification time moves. A whole minute
    // makes the change visible even where file times are coarse.
    timespec times[2] = {status.st_atim, status.st_mtim};
    times[1].tv_sec += 60;
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

TEST(TranslationCache, ASecondOpeningTranslatesNothingAndProjectsTheSameBytes) {
    TempInstall install;
    prepare(install);
    // The stand-in companion logs every call it takes.
    install.addLibrary(std::string(ORVANE_DOUBLES_DIR) + "/fake_companion_0.so", "lexiconLib.so");
    const std::string log = install.file("calls.log");
    const std::string logVariable = "FAKE_LOG=" + log;
    // Counts the "translate|" entries and then removes the log, so a call reports what was logged
    // since the one before. No log at all counts as 0.
    auto translations = [&] {
        const std::string calls = exists(log) ? readFile(log) : std::string();
        int count = 0;
        for (std::size_t at = 0; (at = calls.find("translate|", at)) != std::string::npos; ++at) ++count;
        fs::remove(log);
        return count;
    };
    const Opening first = openInProcess(install, Settings(), {logVariable});
    ASSERT_EQ(first.code, XML_RETOUR_OK) << first.trace;
    // Shows that the log does record translations; without this, the 0 expected after the second
    // opening would prove nothing.
    EXPECT_GT(translations(), 0);
    EXPECT_FALSE(first.sourceFromCache());
    const Opening second = openInProcess(install, Settings(), {logVariable});
    ASSERT_EQ(second.code, XML_RETOUR_OK) << second.trace;
    EXPECT_EQ(translations(), 0);
    EXPECT_TRUE(second.sourceFromCache()) << escaped(second.trace);
    EXPECT_TRUE(second.templateFromCache()) << escaped(second.trace);
    EXPECT_BYTES_EQ(first.projected, second.projected);
    // Two empty projections would be equal as well, so the comparison above needs this check.
    EXPECT_FALSE(first.projected.empty());
}

TEST(TranslationCache, EachChangeOfAnInputMakesItsCopiesStale) {
    // change acts on the files between the two openings, and settings apply to the second one; the
    // first runs with the defaults. The two flags are expected separately, as a change may make
    // one copy stale and leave the other usable.
    struct Case {
        const char *name;
        std::function<void(const TempInstall &)> change;
        Settings settings;
        bool sourceFromCache;
        bool templateFromCache;
        const char *projected;  // with the real lexicon
    };
    auto withLanguage = [](const std::string &language, const std::vector<std::string> &dictionaries) {
        Settings settings;
        settings.language = language;
        settings.dictionaries = dictionaries;
        return settings;
    };
    // No English dictionary is loaded, so the projected text stays "Titre:Un" while both copies
    // must still be made again.
    Settings backups;
    backups.backups = "en";
    Settings twoDictionaries;
    twoDictionaries.dictionaries = {"wf_fr", "more_fr"};
    const auto nothing = [](const TempInstall &) {};
    // A change to the source leaves the template's copy valid, and the reverse. The dictionaries,
    // the language, the backup languages and the companion go into both copies, so a change there
    // makes both stale.
    const Case cases[] = {
        {"nothing changed", nothing, Settings(), true, true, "Titre:Un"},
        {"the source touched", [](const TempInstall &i) { touchLater(i.file("s.xml")); }, Settings(), false, true,
         "Titre:Un"},
        {"the source rewritten",
         [](const TempInstall &i) { writeFile(i.file("s.xml"), sourceXml(7, "1", "<item>@P2</item>")); }, Settings(),
         false, true, "Titre:Titre"},
        {"the dictionary changed",
         [](const TempInstall &i) {
             // P2, the one code the template uses, keeps its text, yet the template's copy is
             // expected to be stale: the dictionary counts as a whole, not by the entries used.
             writeFile(i.file("wf_fr.xlf"), dictionary("fr", {{"P1", "Une"}, {"P2", "Titre"}}));
         },
         Settings(), false, false, "Titre:Une"},
        {"a dictionary added", nothing, twoDictionaries, false, false, "Titre:Un"},
        {"another language", nothing, withLanguage("de", {"wf_de"}), false, false, "Titel:Eins"},
        {"backup languages", nothing, backups, false, false, "Titre:Un"},
        {"the template changed",
         [](const TempInstall &i) {
             // The separator turns from ":" into "=", so "Titre=Un" can come only from the new
             // template.
             i.addModele("a.xsl",
                         modeleXsl(7, "1", 1, "<xsl:text>@P2</xsl:text>=<xsl:value-of select='/Projet/item'/>"));
         },
         Settings(), true, false, "Titre=Un"},
        {"the companion replaced",
         [](const TempInstall &i) {
             // The bytes stay the same, so the text does too; what changes is the file itself.
             // Copying under another name and renaming puts the new file in place in one step.
             fs::copy_file(i.file("lexiconLib.so"), i.file("lexicon.new"));
             fs::rename(i.file("lexicon.new"), i.file("lexiconLib.so"));
         },
         Settings(), false, false, "Titre:Un"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new installation for every case starts with no cache folder, so what one case stored
        // cannot serve the next.
        TempInstall install;
        prepare(install);
        const Opening first = openInProcess(install, Settings());
        ASSERT_EQ(first.code, XML_RETOUR_OK) << first.trace;
        ASSERT_FALSE(first.sourceFromCache());
        c.change(install);
        const Opening second = openInProcess(install, c.settings);
        ASSERT_EQ(second.code, XML_RETOUR_OK) << second.trace;
        EXPECT_EQ(second.sourceFromCache(), c.sourceFromCache) << escaped(second.trace);
        EXPECT_EQ(second.templateFromCache(), c.templateFromCache) << escaped(second.trace);
        EXPECT_BYTES_EQ(c.projected, second.projected);
    }
}

TEST(TranslationCache, OffItMakesNoFolderAndSaysNothing) {
    // The last case leaves the setting at 1 in the ini file and sets the variable to 0, so it also
    // shows that the environment wins over the file.
    struct Case {
        const char *name;
        std::string ini;
        std::vector<std::string> environment;
    } cases[] = {
        {"no setting", iniWith("DEBUG=1\n"), {}},
        {"the setting at 0", iniWith("DEBUG=1\nTRANSLATION_CACHE=0\n"), {}},
        {"the environment turns it off", kCacheOn, {"ORVANE_TRANSLATION_CACHE=0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall install;
        prepare(install, c.ini);
        // A first opening could not be served from the cache anyway; the second round is the one
        // that would show a copy kept in spite of the setting.
        for (int round = 0; round < 2; ++round) {
            const Opening opening = openInProcess(install, Settings(), c.environment);
            ASSERT_EQ(opening.code, XML_RETOUR_OK) << opening.trace;
            EXPECT_EQ(opening.projected, "Titre:Un");
            EXPECT_EQ(opening.trace.find("cache"), std::string::npos) << escaped(opening.trace);
        }
        EXPECT_FALSE(fs::exists(cacheFolderOf(install)));
    }
}

TEST(TranslationCache, ItsFolderIsPrivateAndATargetInItIsRefused) {
    TempInstall install;
    prepare(install);
    ASSERT_EQ(openInProcess(install, Settings()).code, XML_RETOUR_OK);
    const std::string folder = cacheFolderOf(install);
    struct stat status {};
    // lstat looks at the entry itself, so a link would fail the folder check instead of passing
    // for its target.
    ASSERT_EQ(0, lstat(folder.c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        ASSERT_EQ(0, lstat(entry.path().c_str(), &status));
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        const std::string name = entry.path().filename().string();
        // A name is 64 characters and a five-character ending, 69 in all. The size is tested
        // first, so substr(64) stays within the name.
        EXPECT_TRUE(name.size() == 64 + 5 && (name.substr(64) == ".copy" || name.substr(64) == ".head")) << name;
        ++entries;
    }
    // The source's and the template's copies and headers.
    EXPECT_EQ(entries, 4);
    Settings intoTheCache;
    // The projection is aimed into the folder that the first opening made, so the refusal is
    // tested on a folder that exists.
    intoTheCache.target = folder + "out.txt";
    const Opening refused = openInProcess(install, intoTheCache);
    EXPECT_EQ(refused.code, XML_ERR_PARAMETRE);
    EXPECT_FALSE(fs::exists(folder + "out.txt"));
}

TEST(TranslationCache, AFolderOfAnotherUserOrThatOthersMayWriteIsNotUsed) {
    // An unusable folder must not stop the work: the opening still succeeds and translates without
    // the cache, and traced is the reason the library has to give.
    struct Case {
        const char *name;
        std::function<bool(const std::string &)> make;  // false: the case cannot be made here
        const char *traced;
    } cases[] = {
        {"writable by others",
         [](const std::string &folder) {
             fs::create_directory(folder);
             // The mode given at creation is reduced by the process's umask, so it is set
             // explicitly afterwards.
             return chmod(folder.c_str(), 0777) == 0;
         },
         "others may write into it"},
        {"a link to a folder",
         [](const std::string &folder) {
             fs::create_directory(folder + ".real");
             // The real folder is private and the user's own, so the link is the one thing left to
             // object to.
             chmod((folder + ".real").c_str(), 0700);
             fs::create_directory_symlink(folder + ".real", folder);
             return true;
         },
         "it is not a folder"},
        {"another user's",
         [](const std::string &folder) {
             // Giving a folder to another user takes root's rights; for other users the case is
             // skipped.
             if (geteuid() != 0) return false;
             fs::create_directory(folder);
             chmod(folder.c_str(), 0700);
             return chown(folder.c_str(), kUnprivilegedUser, kUnprivilegedGroup) == 0;
         },
         "it belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall install;
        prepare(install);
        std::string folder = cacheFolderOf(install);
        // Without the slash, the link can be created under this very name and ".real" names a
        // neighbour, not an entry inside. The expected trace adds the slash again.
        folder.pop_back();
        if (!c.make(folder)) continue;
        // The second round would reveal a copy that the first had stored in spite of its message.
        for (int round = 0; round < 2; ++round) {
            const Opening opening = openInProcess(install, Settings());
            ASSERT_EQ(opening.code, XML_RETOUR_OK) << opening.trace;
            EXPECT_EQ(opening.projected, "Titre:Un");
            EXPECT_TRUE(traced(opening.trace, "Translation cache " + folder + "/ not used: " + c.traced));
            EXPECT_FALSE(opening.sourceFromCache());
        }
        // Nothing may have been written there either; for the link, this looks into the folder
        // behind it.
        EXPECT_TRUE(fs::is_empty(fs::path(folder + "/")));
    }
}

TEST(TranslationCache, ProcessesThatRaceOnOneKeyProjectWholeCopies) {
    TempInstall install;
    prepare(install);
    // A source of many items, long enough for a copy to be seen half written.
    std::string items;
    // An item is 16 bytes, so the source holds about 320,000 bytes of items.
    for (int i = 0; i < 20000; ++i) items += "<item>@P1</item>";
    writeFile(install.file("s.xml"), sourceXml(7, "1", items));
    constexpr int kProcesses = 6;
    constexpr int kRounds = 3;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // All processes are started before any is waited for, so that their openings overlap.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must end inside childMain. If it came back, it would carry on with this
            // loop and fork children of its own.
            childMain(
                [&] {
                    for (int round = 0; round < kRounds; ++round) {
                        Settings settings;
                        // Every process writes a target of its own, such as out-0.txt, so they
                        // meet in the cache and not in their output.
                        settings.target = "out-" + std::to_string(p) + ".txt";
                        // A new Road in each round makes the process start and open again, so
                        // later rounds may find a copy stored by any of the six or still being
                        // written.
                        Road road(install);
                        road.start();
                        T_ErrorReport report{};
                        ASSERT_EQ(1, road.api().SetLanguage("fr", "fr", 0, &report));
                        ASSERT_EQ(1, road.api().AddDico(install.path().c_str(), "wf_fr", "xlf", "fr", &report));
                        ASSERT_EQ(road.init(), XML_RETOUR_OK);
                        ASSERT_EQ(road.open("s.xml"), XML_RETOUR_OK);
                        ASSERT_EQ(road.project(settings.target, 1), XML_RETOUR_OK);
                        // The first item of many, all "Un": a partial copy would not parse.
                        EXPECT_EQ(readFile(settings.target), "Titre:Un");
                    }
                },
                install.path());
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that a signal ended fails here as well, since WIFEXITED is then false and its
        // exit status is not consulted.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Nothing half made is left behind.
    for (const auto &entry : fs::directory_iterator(cacheFolderOf(install)))
        EXPECT_NE(entry.path().filename().string().rfind("tmp-", 0), 0u) << entry.path();
}

}  // namespace
