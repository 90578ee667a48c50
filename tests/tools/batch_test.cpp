// orvane project as a batch: several data files, formats and languages run by
// worker processes, compared with the same outputs made one by one; names
// that would collide; failures in the summary; the progress bar on a
// terminal only.
#include "ToolRunner.h"

#include <filesystem>

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// The counts in the tests rest on this set-up: six data files (site0 to site4 in data, site9 in
// data/north), formats 1 and 2, and dictionaries for fr and de. A file added to data changes the
// expected 24 outputs of the full batch.
class Batch : public ToolTest {
protected:
    Batch() {
        write("fr.xlf", dictionary("fr", {{"P1", "Rapport"}, {"P2", "Sondage"}}));
        write("de.xlf", dictionary20("de", {{"P1", "Bericht"}, {"P2", "Umfrage"}}));
        // The title holds a code of the model itself and the paragraph takes the text of the data
        // file, so one output shows whether codes from both sources are translated.
        m_install.addModele("report.xsl",
                            modeleXsl(10, "1", 1, "<h1>@P1</h1><p><xsl:value-of select='/Projet/t'/></p>", "html"));
        m_install.addModele("summary.xsl", modeleXsl(10, "1", 2, "@P1: <xsl:value-of select='/Projet/t'/>"));
        fs::create_directories(file("data/north"));
        for (int i = 0; i < 5; ++i)
            write("data/site" + std::to_string(i) + ".xml", sourceXml(10, "1", "<t>@P2 " + std::to_string(i) + "</t>"));
        // The one file in a subfolder, which makes {dir} matter in the output names.
        write("data/north/site9.xml", sourceXml(10, "1", "<t>@P2 9</t>"));
        // A temporary folder of the batch's own, so that a test can check that nothing is left in
        // it.
        m_tmp = file("tmp");
        fs::create_directory(m_tmp);
    }
    // Runs project with both dictionaries loaded. The global options must stand before the
    // command's name, so the caller's arguments are appended after it. Relative names work because
    // run() starts the command in the installation's folder.
    CommandResult batch(std::vector<std::string> arguments, bool terminal = false) {
        std::vector<std::string> all = {"--dict", "fr.xlf", "--dict", "de.xlf", "project"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.terminal = terminal;
        options.environment = {"TMPDIR=" + m_tmp};
        return run(all, options);
    }
    std::string m_tmp;
};

// Makes the full batch with three workers, then repeats 12 of its 24 outputs as single runs and
// compares them byte for byte, so that a result cannot depend on which worker made it or on what
// that worker did before.
TEST_F(Batch, WritesWhatTheSingleRunsWrite) {
    CommandResult result = batch({"data", "--format", "1", "--format", "2", "--lang", "fr", "--lang", "de", "-j", "3",
                                  "--name", "{dir}/{stem}.{lang}.{format}.html", "-o", "out"});
    ASSERT_EQ(0, result.exitCode) << result.err;
    // 6 files x 2 languages x 2 formats = 24. The search stops before the elapsed time, which
    // differs from run to run.
    EXPECT_NE(std::string::npos, result.err.find("24 of 24 outputs written to out in ")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find("(6 files, 2 languages, 2 formats; 3 workers)")) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find('\r')) << "no progress bar in a pipe";
    // Counts the comparisons actually made: 2 languages x 2 formats x 3 files = 12.
    int compared = 0;
    for (const char *language : {"fr", "de"})
        for (int format : {1, 2})
            for (const std::string stem : {"site0", "site3", "north/site9"}) {
                SCOPED_TRACE(stem + " " + language + " " + std::to_string(format));
                const std::string name = stem + "." + language + "." + std::to_string(format) + ".html";
                // Each single run loads only the dictionary of its own language, and writes over
                // the single.html of the turn before.
                CommandResult single =
                    run({"--lang", language, "--dict", std::string(language) + ".xlf", "project",
                         "data/" + stem + ".xml", "--format", std::to_string(format), "-o", "single.html"});
                ASSERT_EQ(0, single.exitCode) << single.err;
                EXPECT_BYTES_EQ(readFile(file("single.html")), readFile(file("out/" + name)));
                ++compared;
            }
    EXPECT_EQ(12, compared);
    // Equal bytes could still be equally wrong, so one output is checked for its content: @P1 of
    // the model becomes Bericht, and "@P2 0" of site0 becomes "Umfrage 0".
    EXPECT_NE(std::string::npos, readFile(file("out/site0.de.1.html")).find("<h1>Bericht</h1><p>Umfrage 0</p>"));
    // Reads as an implication: when the models' folder has a logo.png, the batch must have brought
    // it to out; when it has none, there is nothing to check.
    EXPECT_TRUE(exists(file("out/logo.png")) || !exists(m_install.modelesDir() + "logo.png"));
    // The workers' private folders are gone.
    EXPECT_TRUE(fs::is_empty(m_tmp));
}

// Counts the openings in the trace. Both formats of a file in one language must share an opening,
// and a file named twice counts once: 2 files x 2 languages = 4, where an opening for each output
// would give 8.
TEST_F(Batch, EachFileAndLanguageIsOpenedOnce) {
    CommandResult result = batch({"--trace", "data/site0.xml", "data/site1.xml", "data/site0.xml", "--format", "1",
                                  "--format", "2", "--lang", "fr", "--lang", "de", "-j", "2", "-o", "out"});
    ASSERT_EQ(0, result.exitCode) << result.err;
    std::size_t openings = 0;
    // Searching on from at + 1 steps past the match just counted; from at itself the loop would
    // find the same one for ever.
    for (std::size_t at = result.err.find("--- OuvertureTraductionXML ---"); at != std::string::npos;
         at = result.err.find("--- OuvertureTraductionXML ---", at + 1))
        ++openings;
    EXPECT_EQ(4u, openings) << "2 files (one named twice) x 2 languages";
}

TEST_F(Batch, NamesThatWouldCollideStopItBeforeItStarts) {
    write("data/north/site0.xml", sourceXml(10, "1", "<t>@P2 again</t>"));
    CommandResult result = batch({"data", "--format", "1", "--lang", "fr", "-o", "out"});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos,
              result.err.find("orvane: cannot start the batch: data/north/site0.xml (fr, format 1) and "
                              "data/site0.xml (fr, format 1) would both be written to out/site0.fr.1.html; put "
                              "{dir} in --name, or give --name a pattern that tells them apart"))
        << result.err;
    // site1 collides with nothing, so its missing output shows that the batch did not start at
    // all.
    EXPECT_FALSE(exists(file("out/site1.fr.1.html")));
    // The other kind of collision, an output with an input: "../site1.xml" seen from data/north is
    // data/site1.xml, the data file itself.
    CommandResult overwrite =
        batch({"data/site1.xml", "--format", "1", "--lang", "fr", "--name", "../{stem}.xml", "-o", "data/north"});
    EXPECT_EQ(1, overwrite.exitCode);
    EXPECT_NE(std::string::npos, overwrite.err.find("the data file data/site1.xml and data/site1.xml (fr, format 1) "
                                                    "would both be written to data/site1.xml"))
        << overwrite.err;
}

// 2 files x 2 formats = 4 outputs. The broken file loses both of its outputs, and site0 loses
// format 3, which no model offers, so 3 fail and 1 is written.
TEST_F(Batch, TheSummaryGivesEveryFailureWithItsCause) {
    // The text is 8 characters long, so the parser misses the closing tag at column 9, the place
    // the message gives.
    write("data/broken.xml", "<Projet>");
    CommandResult result =
        batch({"data/site0.xml", "data/broken.xml", "--format", "1", "--format", "3", "--lang", "fr", "-o", "out/"});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("1 of 4 outputs written to out in ")) << result.err;
    EXPECT_NE(std::string::npos, result.err.find(", 3 failed:\n")) << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find("orvane: cannot project data/site0.xml into out/site0.fr.3.html (format 3, fr): "
                              "data/site0.xml (type 10, version 1) has no format 3; its formats are 1 (report.xsl), "
                              "2 (summary.xsl); choose one of them [22834: "))
        << result.err;
    EXPECT_NE(std::string::npos, result.err.find("orvane: cannot open data/broken.xml in fr: data/broken.xml is not "
                                                 "well-formed XML (line 1, column 9: Premature end of data in tag "
                                                 "Projet line 1); correct it and run again [22824: "))
        << result.err;
    // The output that could be made is there: the failures of others do not hold it back.
    EXPECT_TRUE(exists(file("out/site0.fr.1.html")));

    CommandResult json =
        batch({"data/site0.xml", "--format", "1", "--format", "3", "--lang", "fr", "--json", "-o", "out"});
    EXPECT_EQ(1, json.exitCode);
    // Position 0 means that standard output begins with the JSON object, with nothing before it.
    // The match ends at "seconds", whose value varies.
    EXPECT_EQ(0u, json.out.find("{\"outputs\":2,\"written\":1,\"failed\":1,\"files\":1,\"languages\":[\"fr\"],"
                                "\"formats\":[1,3],\"workers\":1,\"seconds\":"))
        << json.out;
    EXPECT_NE(std::string::npos,
              json.out.find("{\"unit\":0,\"source\":\"data/site0.xml\",\"language\":\"fr\",\"format\":1,"
                            "\"output\":\"out/site0.fr.1.html\",\"ok\":true}"))
        << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"format\":3,\"output\":\"out/site0.fr.3.html\",\"ok\":false,"
                                               "\"error\":\"cannot project data/site0.xml"))
        << json.out;
}

// P9 is in neither dictionary. The gap is only a warning and the exit code stays 0, until --strict
// turns it into a failure.
TEST_F(Batch, CodesLeftUntranslatedAreWarnedAboutPerFileAndLanguage) {
    write("data/gaps.xml", sourceXml(10, "1", "<t>@P9</t>"));
    CommandResult result = batch({"data/gaps.xml", "data/site0.xml", "--format", "2", "--lang", "fr", "-o", "out"});
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find("orvane: warning: data/gaps.xml: 1 code has no translation in fr: P9\n"))
        << result.err;
    // site0 uses only P2, which fr translates, so it must not be named in a warning.
    EXPECT_EQ(std::string::npos, result.err.find("site0.xml: ")) << result.err;
    CommandResult strict = batch({"data/gaps.xml", "--format", "2", "--lang", "fr", "-o", "out", "--strict"});
    EXPECT_EQ(1, strict.exitCode);
}

// On a terminal the bar and the summary are looked for in out, where the piped runs find the
// summary in err. 6 files x 2 languages x 1 format = 12 outputs.
TEST_F(Batch, TheProgressBarShowsOnATerminalOnly) {
    CommandResult terminal = batch({"data", "--format", "1", "--lang", "fr", "--lang", "de", "-j", "2", "--name",
                                    "{dir}/{stem}.{lang}.{format}.html", "-o", "out"},
                                   true);
    EXPECT_EQ(0, terminal.exitCode) << terminal.out;
    EXPECT_NE(std::string::npos, terminal.out.find("\r[")) << terminal.out;
    EXPECT_NE(std::string::npos, terminal.out.find("6/6 files  12/12 outputs")) << terminal.out;
    EXPECT_NE(std::string::npos, terminal.out.find(" elapsed")) << terminal.out;
    EXPECT_NE(std::string::npos, terminal.out.find("12 of 12 outputs written")) << terminal.out;
    // One language and one format, so {dir} and {stem} are enough to keep the six names apart.
    CommandResult quiet = batch(
        {"data", "--format", "1", "--lang", "fr", "--name", "{dir}/{stem}.{lang}.html", "--quiet", "-o", "out"}, true);
    EXPECT_EQ(0, quiet.exitCode) << quiet.out;
    EXPECT_EQ("", quiet.out) << "--quiet shows neither the bar nor the summary";
}

// Usage errors exit with 2, unlike a batch that was understood but failed, which exits with 1.
// Each case expects only a telling piece of the message.
TEST_F(Batch, BadUsage) {
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        const char *error;
    } cases[] = {
        {"no format", {"data", "-o", "out"}, "needs --format N"},
        {"no output", {"data", "--format", "1"}, "needs -o TARGET"},
        {"workers not a number", {"data", "--format", "1", "-j", "many", "-o", "out"}, "-j needs a number"},
        {"an unknown placeholder",
         {"data", "--format", "1", "--lang", "fr", "--name", "{stem}.{ext}", "-o", "out"},
         "--name knows {stem}, {dir}, {lang} and {format}, not {ext}"},
        {"several outputs to standard output",
         {"data", "--format", "1", "--format", "2", "--lang", "fr", "-o", "-"},
         "several outputs go to a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = batch(c.arguments);
        EXPECT_EQ(2, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(c.error)) << result.err;
    }
}

}  // namespace
}  // namespace orvane::test
