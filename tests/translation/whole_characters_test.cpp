// The cut of a UTF-8 text to a number of bytes: never inside a character,
// at every byte of characters of two, three and four bytes, and bytes that
// belong to no character (a separator in the host's code page) counted one
// by one.
#include "translation/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WholeCharactersTest, CutsOnlyBetweenCharacters) {
    const struct {
        const char *name;
        std::string text;
        std::size_t maximum, kept;
    } cases[] = {
        {"fits", "abc", 3, 3},
        {"room to spare", "abc", 9, 3},
        {"nothing kept", "abc", 0, 0},
        {"ASCII", "abc", 2, 2},
        {"before a two-byte character", "a\xC3\xA9", 1, 1},
        {"inside a two-byte character", "a\xC3\xA9", 2, 1},
        {"inside a three-byte character, after its first byte", "a\xE2\x82\xAC", 2, 1},
        {"inside a three-byte character, after its second byte", "a\xE2\x82\xAC", 3, 1},
        {"after a three-byte character",
         "a\xE2\x82\xAC"
         "b",
         4, 4},
        {"inside a four-byte character, after each byte", "\xF0\x9F\x98\x80", 3, 0},
        {"a four-byte character, one byte in", "\xF0\x9F\x98\x80", 1, 0},
        {"a stray continuation byte is one of its own",
         "a\xA7\xA7"
         "b",
         2, 2},
        {"a code page byte after a character",
         "\xC3\xA9\xA7"
         "b",
         2, 2},
        {"a lead byte without its continuation",
         "a\xC3"
         "bc",
         2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wholeUtf8Length(c.text.data(), c.text.size(), c.maximum), c.kept);
    }
}

}  // namespace
