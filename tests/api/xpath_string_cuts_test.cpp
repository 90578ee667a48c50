// A string read into a buffer too small for it is cut, never inside a
// character: in UTF-8, and in the host's code page after conversion, where
// a double-byte character is kept whole or left out. Every buffer size is
// tried, so the cut falls at every byte of every character.
#include "support/TestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// One character: its UTF-8 bytes and its bytes in the code page of the case.
struct Character {
    std::string utf8, host;
};

struct Text {
    const char *name;
    const char *language;  // for the conversion; none for UTF-8 reads
    std::vector<Character> characters;
};

const Text kUtf8 = {"UTF-8, characters of one to four bytes",
                    nullptr,
                    {{"a", ""}, {"\xC3\xA9", ""}, {"\xE2\x82\xAC", ""}, {"\xF0\x9F\x98\x80", ""}, {"b", ""}}};

// In code page 932 the trail byte of a double-byte character may be ASCII
// ("{" in the second byte of the character for "book") or a lead byte.
const Text kConverted[] = {
    {"code page 932",
     "ja",
     {{"a", "a"},
      {"\xE6\x97\xA5", "\x93\xFA"},
      {"\xEF\xBD\xB1", "\xB1"},
      {"\xE6\x9C\xAC", "\x96\x7B"},
      {"\xE4\xB8\xAD", "\x92\x86"},
      {"b", "b"},
      {"\xE3\x81\x82", "\x82\xA0"}}},
    {"code page 936",
     "zh",
     {{"a", "a"},
      {"\xE4\xB8\xAD", "\xD6\xD0"},
      {"\xE2\x82\xAC", "\x80"},
      {"\xE6\x96\x87", "\xCE\xC4"},
      {"b", "b"},
      {"\xC3\xA9", "\xA8\xA6"}}},
    {"code page 1252", "fr", {{"\xC3\xA9", "\xE9"}, {"t", "t"}, {"\xE2\x82\xAC", "\x80"}, {"\xC3\xA9", "\xE9"}}},
};

std::string joined(const Text &text, bool host) {
    std::string bytes;
    for (const Character &character : text.characters) bytes += host ? character.host : character.utf8;
    return bytes;
}

// The longest start of whole characters that fits in `room` bytes.
std::string fitting(const std::vector<std::string> &characters, std::size_t room) {
    std::string bytes;
    for (const std::string &character : characters) {
        if (bytes.size() + character.size() > room) break;
        bytes += character;
    }
    return bytes;
}

std::vector<std::string> charactersOf(const Text &text, bool host) {
    std::vector<std::string> characters;
    for (const Character &character : text.characters) characters.push_back(host ? character.host : character.utf8);
    return characters;
}

// The buffer as the host reads it after a call: the kept bytes and a NUL,
// a NUL in its last byte, and the guard bytes around it untouched.
::testing::AssertionResult holds(const std::string &buffer, std::size_t size, const std::string &kept) {
    const std::string guard(16, 'Z');
    const std::string inside = buffer.substr(16, size);
    if (buffer.substr(0, 16) == guard && buffer.substr(16 + size) == guard &&
        inside.compare(0, kept.size() + 1, kept + '\0') == 0 && inside[size - 1] == '\0')
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "size " << size << ": " << escaped(buffer) << "\nexpected " << escaped(kept)
                                         << " and a NUL";
}

class XPathStringCuts : public ::testing::Test {
protected:
    XPathStringCuts() {
        std::string document = "<r><s>" + joined(kUtf8, false) + "</s><i>x</i><i>" + joined(kUtf8, false) + "</i>";
        for (std::size_t i = 0; i < sizeof kConverted / sizeof kConverted[0]; ++i)
            document += "<c" + std::to_string(i) + ">" + joined(kConverted[i], false) + "</c" + std::to_string(i) + ">";
        writeFile(file(), document + "</r>");
        m_install.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    }
    std::string file() const { return m_install.file("texts.xml"); }

    // Calls read with a buffer of every size from 1 to one past the whole
    // value, each with guard bytes, and checks what it holds.
    static void everySize(const std::vector<std::string> &characters,
                          const std::function<int(char *buffer, int size)> &read) {
        std::size_t whole = 0;
        for (const std::string &character : characters) whole += character.size();
        for (std::size_t size = 1; size <= whole + 1; ++size) {
            std::string buffer(size + 32, 'Z');
            EXPECT_EQ(read(&buffer[16], static_cast<int>(size)), 1) << "size " << size;
            EXPECT_TRUE(holds(buffer, size, fitting(characters, size - 1)));
        }
    }

    TempInstall m_install;
};

TEST_F(XPathStringCuts, Utf8ReadsKeepWholeCharacters) {
    const std::string path = file();
    runInChild(
        [&] {
            LoadedLibrary lib(m_install.libraryPath());
            ASSERT_TRUE(lib.loaded());
            const std::vector<std::string> characters = charactersOf(kUtf8, false);
            ASSERT_EQ(lib->XPath_Open(path.c_str()), 1);
            {
                SCOPED_TRACE("ORVANE_XPath_GetStringEx without conversion");
                everySize(characters,
                          [&](char *buffer, int size) { return lib->XPath_GetStringEx("/r/s", buffer, size, 0); });
            }
            lib->XPath_Close();
            // The two values joined, each followed by the separator.
            std::vector<std::string> join = {"x", ";"};
            join.insert(join.end(), characters.begin(), characters.end());
            join.push_back(";");
            SCOPED_TRACE("ORVANE_XPath_GetStrings");
            everySize(join, [&](char *buffer, int size) {
                return lib->XPath_GetStrings(path.c_str(), "/r/i", ";", buffer, &size);
            });
        },
        m_install.path());
}

TEST_F(XPathStringCuts, ConvertedReadsKeepWholeCharactersOfTheCodePage) {
    const std::string path = file();
    runInChild(
        [&] {
            LoadedLibrary lib(m_install.libraryPath());
            ASSERT_TRUE(lib.loaded());
            ASSERT_EQ(lib->Init(), 1);
            ASSERT_EQ(lib->XPath_Open(path.c_str()), 1);
            for (std::size_t i = 0; i < sizeof kConverted / sizeof kConverted[0]; ++i) {
                const Text &text = kConverted[i];
                SCOPED_TRACE(text.name);
                T_ErrorReport report{};
                ASSERT_EQ(lib->SetLanguage(text.language, text.language, 0, &report), 1) << report.m_iCode;
                const std::string expression = "/r/c" + std::to_string(i);
                const std::vector<std::string> characters = charactersOf(text, true);
                {
                    SCOPED_TRACE("ORVANE_XPath_GetString");
                    everySize(characters, [&](char *buffer, int size) {
                        return lib->XPath_GetString(path.c_str(), expression.c_str(), buffer, size);
                    });
                }
                SCOPED_TRACE("ORVANE_XPath_GetStringEx with conversion");
                everySize(characters, [&](char *buffer, int size) {
                    return lib->XPath_GetStringEx(expression.c_str(), buffer, size, 1);
                });
            }
            lib->XPath_Close();
            lib->Close();
        },
        m_install.path());
}

}  // namespace
