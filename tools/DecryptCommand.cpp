// orvane decrypt: an encrypted project back in the clear, as the library's
// decrypt-and-project export writes it through an identity stylesheet.
#include "tools/Ciphers.h"
#include "tools/DecryptedOutput.h"
#include "tools/Diagnosis.h"
#include "tools/KeyOption.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"

namespace orvane::tool {
namespace {

// Checks the arguments, then the input, then the output, and only then decrypts. As the library is
// loaded before all this, a failed load is reported ahead of any usage error.
int runDecrypt(Tool &tool, Arguments &arguments) {
    // Loaded first, as for every command of the library; started only when
    // it decrypts.
    if (!loadLibrary(tool)) return kFailed;
    Key key;
    std::string error, output = "-";
    // The key and output options are taken out of the arguments first, so that whatever still
    // looks like an option is unknown and exactly one name, FILE, must be left.
    if (!key.take(arguments, error)) return usageError(kDecryptCommand, error);
    // The || stands in for an if: --output is looked for only when the call for -o returns false.
    // The result is dropped, and error alone tells of a bad option.
    takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (!error.empty()) return usageError(kDecryptCommand, error);
    if (!key.given()) return usageError(kDecryptCommand, "the key is missing: --key-file FILE or --key-env NAME");
    if (const std::string *option = strayOption(arguments))
        return usageError(kDecryptCommand, "unknown option " + *option);
    if (arguments.size() != 1) return usageError(kDecryptCommand, "one encrypted FILE is needed");

    // Messages use shown, the name for the user, while the work is done on input, the path that
    // inputPath fills in; for FILE given as "-" the argument is not itself a path.
    const std::string shown = shownName(arguments[0]);
    const std::string what = "cannot decrypt " + shown + " into " + shownName(output, true);
    std::string input, target;
    if (!inputPath(arguments[0], ".xml", input, error)) return printFailure({what, error, "", ""});
    std::string unreadable = unreadableFile(input);
    if (!unreadable.empty()) return printFailure({what, unreadable, "check the path", ""});
    // Checked before the destination is set up, so the input is still untouched when the command
    // refuses. "-" is left out because it stands for standard output, not for a file.
    if (output != "-" && sameFile(input, output))
        return printFailure({what, "the output names " + shown + " itself, which the decrypted document would replace",
                             "choose another output", ""});
    // Both ways of decrypting write to target, the path this object hands out, and deliver
    // completes the output. It must therefore live until the end of the function.
    OutputArgument destination(output, ".xml");
    if (!destination.path(target, error)) return printFailure({what, error, "", ""});
    // The command writes the document itself where it writes the library's
    // very bytes, without the stylesheet's second tree; the library does
    // otherwise, and with --trace, whose lines are the library's. A failure
    // is always the library's to find and explain.
    if (tool.settings.trace || !writeDecrypted(input, key, target)) {
        // Has to come before decryptThroughLibrary, which calls the library through tool.api; a
        // run that writeDecrypted completes never needs the library started.
        startLibrary(tool, false);
        Failure failure;
        if (!decryptThroughLibrary(tool, what, input, shown, key, target, failure)) return printFailure(failure);
    }
    // Reached only after a successful decryption, as the failure above returns first. A failure
    // here is about the output alone and so carries no library answer.
    if (!destination.deliver(error)) return printFailure({what, error, "", ""});
    return kOk;
}

}  // namespace

// Declares no needs because runDecrypt loads the library itself and puts off starting it until it
// is wanted.
const Command kDecryptCommand = {
    "decrypt",
    "decrypt FILE (--key-file K | --key-env NAME) [-o OUT]",
    "decrypt the XML Encryption parts of a project",
    "usage: orvane decrypt FILE (--key-file K | --key-env NAME) [-o OUT]\n"
    "\n"
    "Decrypts every EncryptedData element of FILE (AES-128/192/256 in CBC or\n"
    "GCM, Type Element or Content) with the raw AES key, or with the key that\n"
    "an EncryptedKey carries wrapped with it (kw-aes128/192/256, as written by\n"
    "xmlsec1 --encrypt --session-key), and writes the document in the clear\n"
    "to OUT, or to standard output without -o (or with -o -; the clear text\n"
    "then goes through memory, or where the system has no memfd through a\n"
    "0600 file of the command's own 0700 folder, removed once copied out).\n"
    "The key must have the size of the algorithm it serves; a CipherReference\n"
    "may point into FILE only (\"\" or \"#id\"). FILE may be -.\n"
    "The output is what the library writes projecting the decrypted tree through\n"
    "an identity stylesheet (ORVANE_DecryptProjectXMLEx, mode 0): the DOCTYPE is\n"
    "not kept, and the output is written in the Windows text mode (CR LF line\n"
    "ends).\n"
    "\n"
    "A failure says whether the file is not well-formed, the key has the wrong\n"
    "size for the cipher or the key wrap the file names, the file takes cipher\n"
    "text from outside itself, the key file holds hexadecimal text, the output\n"
    "cannot be written, or the key is not the file's.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT   write here instead of standard output (never FILE itself)\n" ORVANE_KEY_OPTIONS_HELP "\n"
    "Example: orvane decrypt project.enc.xml --key-file project.key -o project.xml\n"
    "\n"
    "Exit codes: 0 decrypted, 1 the decryption failed, 2 bad usage.\n",
    runDecrypt,
    kNeedsNothing};

}  // namespace orvane::tool
