// CharsetBridge.so on its own: the code page of each language, every code
// page of the table round-tripping its own characters, '?' for what a code
// page cannot hold (whole characters, never the whole text), and buffers that
// only ReleaseString frees.
#include "Companions.h"

#include <cstring>

namespace orvane::test {
namespace {

// Drives both conversions of CharsetBridge.so through Charset and compares the bytes. The rows of
// kCodePages feed the first three tests: the language picks the code page, the sample pair checks
// the choice, doubleByte decides which round-trip test takes the row, and the number serves only
// as a trace label. The later tests cover replacement with '?', the ownership of buffers and input
// with nothing to convert.
struct CodePage {
    const char *language;
    int number;
    bool doubleByte;
    const char *sample;      // one character in the code page
    const char *sampleUtf8;  // the same in UTF-8
};

const CodePage kCodePages[] = {
    {"fr", 1252, false, "\x80", "\xE2\x82\xAC"},    // €
    {"pl", 1250, false, "\xA3", "\xC5\x81"},        // Ł
    {"xx-RU", 1251, false, "\xC0", "\xD0\x90"},     // А
    {"el", 1253, false, "\xC1", "\xCE\x91"},        // Α
    {"tr", 1254, false, "\xD0", "\xC4\x9E"},        // Ğ
    {"he", 1255, false, "\xE0", "\xD7\x90"},        // א
    {"ar", 1256, false, "\xC7", "\xD8\xA7"},        // ا
    {"th", 874, false, "\xA1", "\xE0\xB8\x81"},     // ก
    {"ja", 932, true, "\x82\xA0", "\xE3\x81\x82"},  // あ
    {"zh", 936, true, "\xC4\xE3", "\xE4\xBD\xA0"},  // 你
};

class CharsetTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test calls through a null
    // pointer.
    void SetUp() override { ASSERT_TRUE(m_charset.complete()); }
    Charset m_charset;
};

TEST_F(CharsetTest, EachLanguageSelectsItsCodePage) {
    for (const CodePage &page : kCodePages) {
        SCOPED_TRACE(page.language);
        EXPECT_BYTES_EQ(page.sampleUtf8, m_charset.convert(true, page.sample, page.language));
        EXPECT_BYTES_EQ(page.sample, m_charset.convert(false, page.sampleUtf8, page.language));
    }
    // Anything else, a null language included, is Windows-1252.
    for (const char *language : {"lt", "x", "", "de-CH"}) {
        SCOPED_TRACE(language);
        EXPECT_BYTES_EQ("\xE2\x82\xAC", m_charset.convert(true, "\x80", language));
    }
    EXPECT_BYTES_EQ("\xE2\x82\xAC", m_charset.convert(true, "\x80", nullptr));
}

TEST_F(CharsetTest, SingleByteCodePagesRoundTripEveryByteTheyDefine) {
    for (const CodePage &page : kCodePages) {
        if (page.doubleByte) continue;
        SCOPED_TRACE(page.number);
        int defined = 0;
        for (int byte = 1; byte <= 0xFF; ++byte) {
            std::string one(1, static_cast<char>(byte));
            std::string utf8 = m_charset.convert(true, one, page.language);
            if (byte < 0x80) {
                EXPECT_EQ(utf8, one) << byte;  // ASCII stays ASCII
            }
            // The '?' mark also stands for undefined bytes, so only the real '?' (0x3F) may go on
            // with that answer.
            if (utf8 == "?" && byte != '?') continue;  // not defined in this code page
            ++defined;
            EXPECT_BYTES_EQ(one, m_charset.convert(false, utf8, page.language)) << "byte " << byte;
        }
        // ASCII alone gives 127 (bytes 1 to 127), so more than 64 of the 128 high bytes must be
        // defined as well. A converter answering '?' to each high byte would fail here and not
        // slip through the skips above.
        EXPECT_GT(defined, 0x7F + 64);
    }
}

TEST_F(CharsetTest, DoubleByteCodePagesRoundTripEveryPairTheyDefine) {
    for (const CodePage &page : kCodePages) {
        if (!page.doubleByte) continue;
        SCOPED_TRACE(page.number);
        int defined = 0, failures = 0;
        // 126 lead bytes by 191 trail bytes make 24066 pairs. Trails start at 0x40, just above '?'
        // (0x3F), so a '?' in the result is always a replacement.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                std::string utf8 = m_charset.convert(true, pair, page.language);
                if (utf8.find('?') != std::string::npos) continue;
                ++defined;
                // Duplicates in the code page come back as their preferred code,
                // which still stands for the same character.
                std::string back = m_charset.convert(false, utf8, page.language);
                // Each mismatch is counted but only the first four are printed; the check after
                // the loops judges the total.
                if (m_charset.convert(true, back, page.language) != utf8 && ++failures < 5)
                    ADD_FAILURE() << std::hex << lead << " " << trail << " -> " << escaped(utf8);
            }
        }
        EXPECT_EQ(failures, 0);
        // Keeps the test from passing when nearly all pairs are skipped as undefined.
        EXPECT_GT(defined, 7000);
    }
}

TEST_F(CharsetTest, WhatACodePageCannotHoldBecomesAQuestionMark) {
    const struct {
        const char *name;
        bool intoUtf8;
        // Some literals are split after an escape, as in "a\x80" "b", because \x takes in every
        // hex digit that follows and b is one.
        std::string text;
        const char *language;
        std::string expected;
    } cases[] = {
        {"CJK in 1252", false,
         "a\xC3\xA9\xE6\x97\xA5"
         "b",
         "fr", "a\xE9?b"},
        {"emoji, one mark for four bytes", false, "x\xF0\x9F\x98\x80y", "fr", "x?y"},
        {"Cyrillic in 1252", false, "\xD0\x90", "fr", "?"},
        {"stray continuation byte", false,
         "a\x80"
         "b",
         "fr", "a?b"},
        {"cut sequence at the end", false, "a\xC3", "fr", "a?"},
        {"cut sequence in the middle", false,
         "a\xE2\x82"
         "b",
         "ru", "a??b"},
        {"undefined byte of 1252", true,
         "a\x81"
         "b",
         "fr", "a?b"},
        {"undefined byte of 1253", true, "\xAA", "el", "?"},
        {"lone lead byte of 932 at the end", true, "a\x82", "ja", "a?"},
        {"932 lead byte with a bad trail", true,
         "\x82\x20"
         "b",
         "ja", "? b"},
        {"ASCII in 932", true, "a\\~", "ja", "a\\~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ok = 0;
        EXPECT_BYTES_EQ(c.expected, m_charset.convert(c.intoUtf8, c.text, c.language, &ok));
        // Replaced characters do not make the conversion fail.
        EXPECT_EQ(ok, 1);
    }
}

TEST_F(CharsetTest, BuffersBelongToTheConverterUntilReleased) {
    char *buffer = nullptr;
    int length = 0;
    ASSERT_EQ(m_charset.toUtf8("caf\xE9", 4, "fr", &buffer, &length), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::memcmp(buffer, "caf\xC3\xA9", 5), 0);
    m_charset.release(&buffer);
    // Release clears the caller's pointer, so the second call below passes a null buffer.
    EXPECT_EQ(buffer, nullptr);
    m_charset.release(&buffer);  // already given back
    m_charset.release(nullptr);

    // A long text, larger than any guess made from its first bytes.
    std::string text(100000, '\xE9');
    std::string utf8 = m_charset.convert(true, text, "fr");
    // Each E9 grows to two bytes, so the output is twice the 100000 of the input.
    EXPECT_EQ(utf8.size(), 200000u);
    EXPECT_EQ(m_charset.convert(false, utf8, "fr"), text);
}

TEST_F(CharsetTest, NothingToConvertHandsOutNothing) {
    const struct {
        const char *name;
        const char *source;
        int length;
    } cases[] = {{"empty", "abc", 0}, {"negative length", "abc", -3}, {"null source", nullptr, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto convert : {m_charset.toUtf8, m_charset.toCodePage}) {
            // Both results start with values that cannot be mistaken for an answer, a pointer to
            // itself and 99, so null and 0 below prove that the function wrote them.
            char *buffer = reinterpret_cast<char *>(&buffer);
            int length = 99;
            EXPECT_EQ(convert(c.source, c.length, "fr", &buffer, &length), 0);
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(length, 0);
        }
    }
    EXPECT_EQ(m_charset.toUtf8("a", 1, "fr", nullptr, nullptr), 0);
}

}  // namespace
}  // namespace orvane::test
