// The help of every command, the manual page and the bash completion name
// the same commands and options as the command takes.
#include "ToolRunner.h"

namespace orvane::test {
namespace {

// Holds one table of the commands with their options and looks up each entry in the texts a user
// reads: the general help, the help of each command, the manual page and the bash completion. The
// first test runs the command and reads its output; the second reads the two files from the source
// folder. The check goes from the table to the texts, so a new command or option is covered once
// it is entered here.
struct Documented {
    const char *command;
    std::vector<std::string> options;
};

// Built at the first call and then shared by both tests through the reference. A command with an
// empty list is still checked for its usage, its exit codes and its own paragraph in the manual.
const std::vector<Documented> &documented() {
    static const std::vector<Documented> table = {
        {"formats", {"--validate", "--version", "--type"}},
        {"project",
         {"--format", "--expert", "-o", "-j", "--name", "--json", "--shard", "--list-units", "--validate", "--version",
          "--type"}},
        {"batch-merge", {}},
        {"translate", {}},
        {"translate-buffer", {}},
        {"extract", {"-o", "--xliff", "--merge", "--source-lang"}},
        {"check", {"--json", "--strict"}},
        {"xpath",
         {"--number", "--integer", "--json", "--string", "--host-codepage", "--strings", "--separator", "--key-file",
          "--key-env"}},
        {"modify", {"-o", "--text", "--attr", "--create", "--records", "--convert"}},
        {"decrypt", {"-o", "--key-file", "--key-env"}},
        {"encrypt", {"-o", "--select", "--cipher", "--content", "--key-file", "--key-env"}},
        {"project-file", {"-o", "--mode", "--param", "--no-translate", "--key-file", "--key-env"}},
        {"convert", {}},
    };
    return table;
}

// These are looked for in the general help, the manual page and the completion, not in the help of
// a single command.
const std::vector<std::string> kGlobals = {"--install", "--work",  "--lang",  "--codepage-lang", "--backup", "--dict",
                                           "--verbose", "--quiet", "--trace", "--strict",        "--version"};

// The manual page with roff's "\-" read as the dash it prints.
std::string manualPage() {
    std::string page = readFile(sourceDir() + "/docs/orvane.1"), text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // "\-\-key\-file" becomes "--key-file", the form the options have in the table. The test
        // of the length keeps a backslash at the very end from reading past the text.
        if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') {
            text += '-';
            ++i;
        } else {
            text += page[i];
        }
    }
    return text;
}

TEST(Help, EveryCommandDescribesItsOptions) {
    CommandResult global = runCommand({"--help"});
    EXPECT_EQ(0, global.exitCode);
    for (const std::string &option : kGlobals) EXPECT_NE(std::string::npos, global.out.find(option)) << option;
    for (const Documented &entry : documented()) {
        SCOPED_TRACE(entry.command);
        // The line break, the two spaces and the space after the name make this match a whole
        // entry: without the last one, project would be found in the line of project-file.
        EXPECT_NE(std::string::npos, global.out.find(std::string("\n  ") + entry.command + " ")) << global.out;
        // Both ways of asking, "formats --help" and "help formats", must give the full help.
        for (const std::vector<std::string> &asked :
             {std::vector<std::string>{entry.command, "--help"}, std::vector<std::string>{"help", entry.command}}) {
            CommandResult help = runCommand(asked);
            EXPECT_EQ(0, help.exitCode);
            // Position 0: the usage has to be the very first thing printed.
            EXPECT_EQ(0u, help.out.find("usage: orvane ")) << help.out;
            EXPECT_NE(std::string::npos, help.out.find("Exit codes:")) << help.out;
            // The space after the option keeps --string from being found in --strings.
            for (const std::string &option : entry.options)
                EXPECT_NE(std::string::npos, help.out.find(option + " ")) << option;
        }
    }
}

TEST(Help, TheManualPageAndTheCompletionSayTheSame) {
    const std::string page = manualPage();
    const std::string completion = readFile(sourceDir() + "/tools/completion/orvane.bash");
    // The 10 is the length of commands=" so that listed points at the first name; the list runs
    // from there to the next quote.
    const std::size_t listed = completion.find("commands=\"") + 10;
    const std::string commands = completion.substr(listed, completion.find('"', listed) - listed);
    for (const std::string &option : kGlobals) {
        EXPECT_NE(std::string::npos, page.find(option)) << option;
        EXPECT_NE(std::string::npos, completion.find(option)) << option;
    }
    for (const Documented &entry : documented()) {
        SCOPED_TRACE(entry.command);
        const std::string command = entry.command;
        // A command with arguments has its heading in a .BI line that opens a quote, one without
        // in a .B line that ends after the name.
        EXPECT_TRUE(page.find("\n.BI \"" + command + " ") != std::string::npos ||
                    page.find("\n.B " + command + "\n") != std::string::npos)
            << "a paragraph of its own";
        // Spaces are put around the list as well as the name, so that the first and last names
        // match and project is not found inside project-file.
        EXPECT_NE(std::string::npos, (" " + commands + " ").find(" " + command + " ")) << commands;
        for (const std::string &option : entry.options) {
            EXPECT_NE(std::string::npos, page.find(option)) << option;
            EXPECT_NE(std::string::npos, completion.find(option)) << option;
        }
    }
}

}  // namespace
}  // namespace orvane::test
