// The rewrite pass with a copy that does not read back. No input makes the
// library's own writers spoil a copy any more; a writer that writes its
// texts unescaped does, and shows what the pass does then.
#include "frame/Trace.h"
#include "stream/CopyWriter.h"
#include "stream/RewritePass.h"
#include "stream/StreamFixtures.h"

#include <orvane/Orvane_lib.h>

#include <filesystem>
#include <string>

using namespace orvane::test;

namespace {

// The parser hands over `a&lt;b` as `a<b`, and a writer has to escape it again. This one overrides
// just the two steps below and passes the text on as it is, so a well-formed input gives a copy
// that does not parse.
class UnescapedTextWriter final : public CopyWriter {
public:
    void flushCharacters() override {
        writeRaw(m_sCharacters.data(), m_sCharacters.size());
        // The buffer must be emptied once it is written, or the next flush would write the same
        // text again.
        m_sCharacters.clear();
    }

private:
    void writeStartTag(const char *i_szName, const char **) override { beginStartTag(i_szName); }
};

// Wordings of the test's own, one for each outcome of the pass and each with one %s for a path, so
// the captured trace shows how far a run came.
const RewriteTraces kTraces = {"input '%s' not well formed", "cannot write '%s'",  "parsed '%s'",
                               "copy '%s' not well formed",  "cannot commit '%s'", "done '%s'"};

struct Outcome {
    int code;
    std::string trace;
};

Outcome rewrite(const std::string &input, const char *output) {
    UnescapedTextWriter writer;
    // A global switch, set for this one run and put back to 0 so that later tests do not trace.
    g_iDebug = 1;
    Outcome outcome;
    {
        StderrCapture capture;
        outcome.code = rewriteFile(input.c_str(), output, false, kTraces, writer);
        outcome.trace = capture.text();
    }
    g_iDebug = 0;
    return outcome;
}

std::size_t filesIn(const std::string &folder) {
    std::size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(RewritePassTest, ACopyThatDoesNotReadBackIsNeverCommitted) {
    const std::string source = "<r>a&lt;b</r>";
    {
        SCOPED_TRACE("to an output path: the copy stays as written");
        TempDir dir;
        const std::string in = dir.file("in.xml"), out = dir.file("out.xml");
        writeFile(in, source);
        Outcome outcome = rewrite(in, out.c_str());
        EXPECT_EQ(outcome.code, XML_ERR_FICHIER_TRADUIT_MAL_FORME);
        EXPECT_TRUE(containsInOrder(outcome.trace, {"\nXML: parsed '" + in + "'",
                                                    "\nXML: isFileWellFormed error '" + out + "' not well formed !",
                                                    "\nXML: copy '" + out + "' not well formed", "ms - " + out}));
        EXPECT_EQ(outcome.trace.find("done '"), std::string::npos);
        EXPECT_BYTES_EQ(declaration() + "<r>a<b</r>", readFile(out));
        EXPECT_BYTES_EQ(source, readFile(in));
    }
    {
        SCOPED_TRACE("in place: the input stays, and no temporary beside it");
        TempDir dir;
        const std::string in = dir.file("in.xml");
        writeFile(in, source);
        Outcome outcome = rewrite(in, nullptr);
        EXPECT_EQ(outcome.code, XML_ERR_FICHIER_TRADUIT_MAL_FORME);
        // Only the start of the temporary's name is compared, as the rest is not fixed: it lies in
        // the input's folder and begins with ".in.xml.". The closing line with the time names the
        // input instead.
        EXPECT_TRUE(containsInOrder(outcome.trace, {"\nXML: copy '" + dir.file(".in.xml."), "ms - " + in}));
        EXPECT_BYTES_EQ(source, readFile(in));
        EXPECT_EQ(filesIn(dir.path()), 1u);
    }
}

}  // namespace
