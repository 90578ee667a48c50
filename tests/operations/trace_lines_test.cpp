// The trace lines of the decryption of XML Encryption parts: nothing for a
// document without parts, one line for each way the decryption fails. The
// fixtures are encrypted here with xmlsec.
#include "operations/Decrypt.h"
#include "operations/EncryptFixture.h"
#include "support/TraceTable.h"
#include "xml/Owners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

TEST(DecryptTraceLines, EachSituationTracesItsLines) {
    XmlsecSession session;
    ASSERT_TRUE(session.started());
    TempDir dir;
    auto fixture = [&](const std::string &name, const std::string &xml) {
        writeFile(dir.file(name), xml);
        return dir.file(name);
    };
    const std::string key16 = makeKey(16), key32 = makeKey(32), other = makeKey(16, 'a');
    const std::string underKey32 = encryptNode(kProject, "//Secret", key32, aes256Cbc());
    const std::string twoKeys = encryptNode(encryptNode(kProject, "//Name", key16), "//Data", other);
    std::string longText = encryptNode(kProject, "//Secret", key16);
    longText.insert(longText.find("</Project>"), "<Note>" + std::string(10000001, 'n') + "</Note>");
    std::string outsideBomb = encryptNode("<Project><Secret>s</Secret></Project>", "//Secret", key16);
    outsideBomb.insert(outsideBomb.find("<Project"), entityBomb());
    outsideBomb.insert(outsideBomb.find("</Project>"), "<Bomb>&l9;</Bomb>");
    // The DTD declares the entities in the clear; only the encrypted part refers to them.
    const std::string insideBomb = encryptNode(
        entityBomb() + "<Project><Secret><Bomb>&l9;</Bomb></Secret><After>ok</After></Project>", "//Secret", key16);
    for (const std::string &made : {underKey32, twoKeys, longText, outsideBomb, insideBomb}) ASSERT_FALSE(made.empty());
    const std::string failed = traceLine("Error: decryption failed\n");
    const std::string unparsed = traceLine("Error: unable to parse input file\n");
    const std::string noKey = traceLine("Error: failed to load key\n");
    const std::string longer = key32 + makeKey(8, 'a');
    // A decryption of the file with `size` bytes of the key said to be there.
    auto decrypting = [](const std::string &path, const std::string &key, int size) {
        return [path, key, size] {
            xmlDocPtr raw = nullptr;
            operations::decrypt(path.c_str(), reinterpret_cast<const unsigned char *>(key.data()), size, &raw);
            XmlDoc doc(raw);
        };
    };
    const std::vector<TraceRow> rows = {
        {"a document without encrypted parts", decrypting(fixture("plain.xml", kProject), key16, 16), {}, {}, true},
        {"a part under another key", decrypting(fixture("two-keys.xml", twoKeys), key16, 16), {failed}},
        {"a key shorter than the algorithm's", decrypting(fixture("aes256.xml", underKey32), longer, 16), {failed}},
        {"an empty key", decrypting(dir.file("aes256.xml"), longer, 0), {noKey}},
        {"a key of negative size", decrypting(dir.file("aes256.xml"), longer, -1), {noKey}},
        {"a missing file", decrypting(dir.file("absent.xml"), key16, 16), {unparsed}},
        {"a file that is not well-formed",
         decrypting(fixture("broken.xml", "<Project><Open></Project>"), key16, 16),
         {unparsed}},
        {"an empty path", decrypting("", key16, 16), {}, {}, true},
        // Without a key nothing is tried.
        {"no key",
         [&] {
             xmlDocPtr raw = nullptr;
             operations::decrypt(dir.file("broken.xml").c_str(), nullptr, 16, &raw);
             XmlDoc doc(raw);
         },
         {},
         {},
         true},
        // A part of neither type fails before it is decrypted, as every failing part does.
        {"a part that cannot go back into the tree",
         decrypting(fixture("binary.xml", appendEncryptedBinary(kProject, "raw bytes", key16)), key16, 16),
         {failed}},
        {"a long text outside a cipher value", decrypting(fixture("long.xml", longText), key16, 16), {unparsed}},
        {"exponential entity expansion in the document",
         decrypting(fixture("bomb.xml", outsideBomb), key16, 16),
         {unparsed}},
        {"exponential entity expansion inside a plaintext",
         decrypting(fixture("inner-bomb.xml", insideBomb), key16, 16),
         {failed}},
    };
    expectTraceRows(rows);
}

}  // namespace
}  // namespace orvane::test
