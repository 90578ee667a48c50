// orvane decrypt: an encrypted project back in the clear, through the
// library's decrypt-and-project export and an identity stylesheet.
#include <cstdio>

#include "tools/KeyOption.h"
#include "tools/TempFile.h"
#include "tools/Tool.h"

namespace orvane::tool {
namespace {

// Copies every node and attribute: the projection of a decrypted tree
// through it is the tree itself (without its DOCTYPE).
const char kIdentityStylesheet[] =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:output method=\"xml\"/>\n"
    "  <xsl:template match=\"@*|node()\">\n"
    "    <xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>\n"
    "  </xsl:template>\n"
    "</xsl:stylesheet>\n";

int runDecrypt(Tool &tool, Arguments &arguments) {
    Key key;
    std::string error, output;
    if (!key.take(arguments, error)) return usageError(kDecryptCommand, error);
    bool toFile = takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (!error.empty()) return usageError(kDecryptCommand, error);
    if (!key.given()) return usageError(kDecryptCommand, "the key is missing: --key-file FILE or --key-env NAME");
    if (arguments.size() != 1) return usageError(kDecryptCommand, "one encrypted FILE is needed");
    if (arguments[0].rfind("-", 0) == 0 && arguments[0] != "-")
        return usageError(kDecryptCommand, "unknown option " + arguments[0]);

    TempFile stylesheet("orvane-identity", ".xsl");
    if (!stylesheet.write(kIdentityStylesheet)) return fail(kFailed, "cannot write a temporary stylesheet");
    TempFile clear("orvane-decrypted", ".xml");
    if (!toFile) {
        if (!clear.create()) return fail(kFailed, "cannot create a temporary file");
        output = clear.path();
    }
    if (!tool.api.DecryptProjectXMLEx(arguments[0].c_str(), stylesheet.path().c_str(), key.data(), key.size(),
                                      output.c_str(), 0))
        return fail(kFailed, "cannot decrypt " + arguments[0] +
                                 " (not well-formed, a part under another key, or the output names the input)");
    if (!toFile && !clear.copyTo(stdout)) return fail(kFailed, "cannot write the decrypted document");
    return kOk;
}

}  // namespace

const Command kDecryptCommand = {
    "decrypt", "decrypt FILE (--key-file K | --key-env NAME) [-o OUT]", "decrypt the XML Encryption parts of a project",
    "usage: orvane decrypt FILE (--key-file K | --key-env NAME) [-o OUT]\n"
    "\n"
    "Decrypts every EncryptedData element of FILE (AES-128/192/256 in CBC or\n"
    "GCM, Type Element or Content) with the raw AES key, and writes the\n"
    "document in the clear to OUT, or to standard output without -o.\n"
    "The library projects the decrypted tree through an identity stylesheet\n"
    "(ORVANE_DecryptProjectXMLEx, mode 0): the DOCTYPE is not kept, and the\n"
    "output is written in the Windows text mode (CR LF line ends).\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT   write here instead of standard output (never FILE itself)\n" ORVANE_KEY_OPTIONS_HELP "\n"
    "Exit codes: 0 decrypted, 1 the decryption failed, 2 bad usage.\n",
    runDecrypt};

}  // namespace orvane::tool
