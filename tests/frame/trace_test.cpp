// The trace: the switch, the prefix and the exact cuts of each operation.
#include "frame/Trace.h"
#include "support/TestSupport.h"

#include <string>

using orvane::test::StderrCapture;

namespace {

// The trace functions consult the global g_iDebug and write to stderr, so each test turns the
// switch on, captures stderr around its calls and compares the exact bytes. Setting the switch
// back to 0 keeps later tests silent.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { g_iDebug = 1; }
    void TearDown() override { g_iDebug = 0; }
};

TEST_F(TraceTest, SilentUnlessTheSwitchIsExactlyOne) {
    // 2 and -1 are there because a plain test for non-zero would let them through.
    for (int value : {0, 2, -1}) {
        SCOPED_TRACE(value);
        g_iDebug = value;
        StderrCapture capture;
        trace("text");
        traceStr("a %s", "b");
        traceInt("n %d", 3);
        traceIntChars("%d %s", 1, "abc", 3);
        EXPECT_EQ(capture.text(), "");
    }
}

TEST_F(TraceTest, TraceCutsAt240BytesAndDropsThePrefix) {
    // The limit applies to the text without its prefix. 239 bytes go out whole behind the 6-byte
    // prefix, 245 in all, while from 240 on exactly 240 bytes of text are written and no prefix.
    struct Case {
        std::size_t length;
        std::string expected;
    } cases[] = {
        {0, "\nXML: "},
        {239, "\nXML: " + std::string(239, 'a')},
        {240, std::string(240, 'a')},
        {500, std::string(240, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        StderrCapture capture;
        trace(std::string(c.length, 'a').c_str());
        EXPECT_EQ(capture.text(), c.expected);
    }
}

TEST_F(TraceTest, TraceDoesNotReadItsTextAsAFormat) {
    StderrCapture capture;
    // The percent signs must come out untouched. Read as a format, %s and %d would fetch arguments
    // that were never passed.
    trace("100% %s %d");
    EXPECT_EQ(capture.text(), "\nXML: 100% %s %d");
}

TEST_F(TraceTest, TraceStrExpandsShortTextsOnly) {
    const char *format = "Destruction du fichier %s\n";
    {
        StderrCapture capture;
        traceStr(format, "/tmp/a.xml");
        EXPECT_EQ(capture.text(), "\nXML: Destruction du fichier /tmp/a.xml\n");
    }
    // Format and text adding up to 240 bytes or more: the format unexpanded.
    std::string path(240 - std::string(format).size(), 'p');
    {
        StderrCapture capture;
        // The format has 26 bytes, so the path has 214 and the sum is exactly 240, the first
        // length that is not expanded.
        traceStr(format, path.c_str());
        EXPECT_EQ(capture.text(), std::string("\nXML: ") + format);
    }
    // One byte less gives 239, which is expanded. Prefix, words, path and newline make 6 + 23 +
    // 213 + 1 = 243 bytes, so the cut at 240 drops the newline and the last two letters of the
    // path.
    path.pop_back();
    {
        StderrCapture capture;
        traceStr(format, path.c_str());
        std::string expected = "\nXML: Destruction du fichier " + path + "\n";
        EXPECT_EQ(capture.text(), expected.substr(0, 240));
    }
}

TEST_F(TraceTest, TraceStrNeverWritesMoreThan240Bytes) {
    // 233 lands on the bound: format and text are 236 bytes, so it is expanded, to 6 + 233 + 1 =
    // 240. From 239 on the format is too long to expand and must still be cut.
    for (std::size_t length : {200u, 233u, 239u, 300u, 1000u}) {
        SCOPED_TRACE(length);
        StderrCapture capture;
        std::string format = std::string(length, 'f') + "%s";
        traceStr(format.c_str(), "t");
        EXPECT_LE(capture.text().size(), 240u);
    }
}

TEST_F(TraceTest, TraceIntExpandsOrSaysTheFormatIsTooLong) {
    {
        StderrCapture capture;
        traceInt("Code page = %d", 1252);
        EXPECT_EQ(capture.text(), "\nXML: Code page = 1252");
    }
    {
        StderrCapture capture;
        traceInt(std::string(240, 'x').c_str(), 1);
        EXPECT_EQ(capture.text(), "\nXML: chaine trop longue");
    }
    {
        StderrCapture capture;
        // The longest format that is still expanded, with the longest number.
        traceInt((std::string(237, 'x') + "%d").c_str(), -2147483647 - 1);
        EXPECT_EQ(capture.text(), "\nXML: " + std::string(237, 'x') + "-2147483648");
    }
}

TEST_F(TraceTest, TraceIntCharsUsesOnlyTheGivenLength) {
    StderrCapture capture;
    // Only the first 5 bytes, "a.xml", may appear, so the length decides where the text ends, not
    // a terminator.
    traceIntChars("Translation duration: %d ms - %s", 125, "a.xmlXYZ", 5);
    EXPECT_EQ(capture.text(), "\nXML: Translation duration: 125 ms - a.xml");
}

TEST_F(TraceTest, TraceIntCharsCutsAt1023Bytes) {
    StderrCapture capture;
    std::string text(5000, 't');
    traceIntChars("%d %s", 7, text.c_str(), static_cast<int>(text.size()));
    // The prefix counts towards the 1023 bytes: 6 for it, 2 for "7 " and 1015 of the 5000 letters.
    EXPECT_EQ(capture.text().size(), 1023u);
    EXPECT_EQ(capture.text().substr(0, 9), "\nXML: 7 t");
}

}  // namespace
