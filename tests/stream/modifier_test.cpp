// The modified copy: which nodes the records change or create, byte for
// byte, and what happens to the input when something fails (the trace lines
// of each outcome are in trace_lines_test.cpp).
#include "frame/Paths.h"
#include "stream/FileModifications.h"
#include "stream/StreamFixtures.h"

#include <orvane/Orvane_lib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::test;

namespace {

// Writes `input` to `in.xml` in a folder of its own, has writeModifiedCopy make `out.xml` from it
// and returns the bytes of that copy. The result code goes to the caller only when `code` is
// given. A run that leaves no output comes back as "(no copy)", so that a byte comparison fails
// with a text that says why.
std::string modified(const std::string &input, const std::vector<T_Modification> &records, int *code = nullptr) {
    TempDir dir;
    writeFile(dir.file("in.xml"), input);
    int result = writeModifiedCopy(dir.file("in.xml").c_str(), dir.file("out.xml").c_str(),
                                   static_cast<int>(records.size()), records.data());
    if (code != nullptr) *code = result;
    return exists(dir.file("out.xml")) ? readFile(dir.file("out.xml")) : std::string("(no copy)");
}

TEST(ModifierTest, ReplacesAndCreatesTheAddressedNodes) {
    const std::string decl = declaration();
    struct Case {
        const char *name;
        std::string input;
        // The order counts. Where two records name the same node the first one sets it: with
        // `first` and then `second` on r/a, both existing elements become `first`, and the second
        // record, whose create flag is 1, adds an element `second` before the parent's end.
        std::vector<T_Modification> records;
        // The whole copy, declaration included, as it is compared byte for byte. Line ends matter
        // too: a line feed in a value is written as CR LF and a carriage return as a reference, so
        // "x\ry\nz" must come out as x&#13;y, CR LF, z.
        std::string expected;
    } cases[] = {
        {"text of a leaf",
         "<r><a>old</a><b>keep</b></r>",
         {textRecord("r/a", "new")},
         decl + "<r><a>new</a><b>keep</b></r>"},
        {"text of an empty leaf", "<r><a/></r>", {textRecord("r/a", "v")}, decl + "<r><a>v</a></r>"},
        {"empty value still gives a full end tag",
         "<r><a>old</a></r>",
         {textRecord("r/a", "")},
         decl + "<r><a></a></r>"},
        {"text of every element at the path",
         "<r><a>1</a><a>2</a></r>",
         {textRecord("r/a", "x")},
         decl + "<r><a>x</a><a>x</a></r>"},
        {"text record on an element with children: at every flush point, own texts dropped",
         "<r>t1<b>in</b>t2<!--c-->t3</r>",
         {textRecord("r", "V")},
         decl + "<r>V<b>in</b>V<!--c-->V</r>"},
        {"a processing instruction is a flush point too",
         "<r>t1<?p d?>t2</r>",
         {textRecord("r", "V")},
         decl + "<r>V<?p d?>V</r>"},
        {"text escaped with the text rules",
         "<r><a/></r>",
         {textRecord("r/a", "<\"&'>")},
         decl + "<r><a>&lt;\"&amp;'&gt;</a></r>"},
        {"value with CR and LF", "<r><a/></r>", {textRecord("r/a", "x\ry\nz")}, decl + "<r><a>x&#13;y\r\nz</a></r>"},
        {"attribute on every element at the path",
         "<r><a n=\"1\" m=\"k\"/><a n=\"2\"/></r>",
         {attributeRecord("r/a/n", "say \"hi\"\t")},
         decl + "<r><a n=\"say &quot;hi&quot;&#9;\" m=\"k\"/><a n=\"say &quot;hi&quot;&#9;\"/></r>"},
        {"attribute of the root", "<r v=\"1\"/>", {attributeRecord("r/v", "2")}, decl + "<r v=\"2\"/>"},
        {"attribute not added to an existing element",
         "<r><a/></r>",
         {attributeRecord("r/a/n", "v")},
         decl + "<r><a/></r>"},
        {"missing attribute with creation: a second element carries it",
         "<r><a/></r>",
         {attributeRecord("r/a/n", "v", 1)},
         decl + "<r><a/><a n=\"v\"/></r>"},
        {"existing attribute with creation: nothing added",
         "<r><a n=\"1\"/></r>",
         {attributeRecord("r/a/n", "v", 1)},
         decl + "<r><a n=\"v\"/></r>"},
        {"missing text element created before the parent's end, in record order",
         "<r><x>1</x><!--c--></r>",
         {textRecord("r/b", "B", 1), textRecord("r/a", "", 1), attributeRecord("r/c/n", "C", 1)},
         decl + "<r><x>1</x><!--c--><b>B</b><a></a><c n=\"C\"/></r>"},
        {"existing element with creation: changed, not added",
         "<r><a>old</a></r>",
         {textRecord("r/a", "new", 1)},
         decl + "<r><a>new</a></r>"},
        {"first of two records wins; the second creates one more",
         "<r><a>old</a><a/></r>",
         {textRecord("r/a", "first", 1), textRecord("r/a", "second", 1)},
         decl + "<r><a>first</a><a>first</a><a>second</a></r>"},
        {"first of two attribute records wins",
         "<r><a n=\"0\"/></r>",
         {attributeRecord("r/a/n", "1"), attributeRecord("r/a/n", "2")},
         decl + "<r><a n=\"1\"/></r>"},
        {"no creation two levels down",
         "<r><a/></r>",
         {textRecord("r/b/c", "v", 1), attributeRecord("r/b/c/n", "v", 1)},
         decl + "<r><a/></r>"},
        {"creation only where the create flag is 1",
         "<r/>",
         {textRecord("r/a", "v", 0), textRecord("r/b", "v", 2)},
         decl + "<r/>"},
        {"a record applied or created once creates nothing more",
         "<r><p><a/></p><p/></r>",
         {textRecord("r/p/a", "1", 1), textRecord("r/p/b", "2", 1), textRecord("r/p/c/d", "3", 1),
          attributeRecord("r/p/a/n", "4", 1)},
         decl + "<r><p><a>1</a><b>2</b><a n=\"4\"/></p><p/></r>"},
        {"creation under every matching parent",
         "<r><p/><p><q/></p></r>",
         {textRecord("r/p/n", "v", 1)},
         decl + "<r><p><n>v</n></p><p><q/></p></r>"},
        {"path compared with qualified names",
         "<r xmlns:p=\"urn:p\"><p:a p:n=\"1\">x</p:a></r>",
         {textRecord("r/p:a", "y"), attributeRecord("r/p:a/p:n", "2"), textRecord("r/a", "no")},
         decl + "<r xmlns:p=\"urn:p\"><p:a p:n=\"2\">y</p:a></r>"},
        {"case-sensitive paths",
         "<r><a>1</a></r>",
         {textRecord("R/a", "x"), textRecord("r/A", "x")},
         decl + "<r><a>1</a></r>"},
        {"unknown kind matches nothing",
         "<r><a>1</a></r>",
         {modificationRecord("r/a", "x", 7, 1)},
         decl + "<r><a>1</a></r>"},
        {"CDATA kept in the copy",
         "<r><a><![CDATA[<x>]]></a><b/></r>",
         {textRecord("r/b", "v")},
         decl + "<r><a><![CDATA[<x>]]></a><b>v</b></r>"},
        {"nothing translated", "<r a=\"@P12\">@P12</r>", {textRecord("r/x", "v")}, decl + "<r a=\"@P12\">@P12</r>"},
        {"xsl: elements treated like any other",
         "<xsl:r xmlns:xsl=\"urn:x\" a=\"1\"/>",
         {attributeRecord("xsl:r/a", "2")},
         decl + "<xsl:r xmlns:xsl=\"urn:x\" a=\"2\"/>"},
        {"byte format of the writer",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!DOCTYPE r [<!ENTITY e \"E\">]><r>&e;&#233;<?p d?></r>",
         {},
         decl + "<!DOCTYPE r [\r\n<!ENTITY e \"E\">\r\n]>\r\n<r>E\xC3\xA9<?p d?></r>"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case lists no records, as it looks at the writer's own format. An empty vector
        // would hand over a count of 0 and a pointer that may be null, so it gets one record
        // instead; its path `none` addresses nothing in a document whose root is `r`.
        if (c.records.empty()) c.records.push_back(textRecord("none", "none"));
        int code = -1;
        std::string copy = modified(c.input, c.records, &code);
        // A record that matches nothing is no failure: the cases that leave the document as it was
        // expect the same code as those that change it.
        EXPECT_EQ(code, XML_RETOUR_OK);
        EXPECT_BYTES_EQ(c.expected, copy);
    }
}

// The host may fill a field to its last byte: the path is then all 128
// bytes and the value all 1024, and nothing beyond them is read.
TEST(ModifierTest, ReadsFieldsWithoutTerminatingNulUpToTheirSize) {
    const std::string name(126, 'n');  // "r/" + 126 bytes fill szPath exactly
    const std::string value(1024, 'v');
    const std::string longPath = "r/" + std::string(124, 'n');  // with "/m": 128 bytes
    // The two records fill different fields: the first only its path, the second both its path and
    // its value. One sets a text and the other an attribute, so both kinds are read at the limit.
    std::vector<T_Modification> records = {textRecord("r/" + name, "X"), attributeRecord(longPath + "/m", value)};
    // The precondition of the test: no zero byte anywhere in the array, so the path really ends
    // with the field. With a terminator inside it, the copy would come out right without showing
    // anything about the limit.
    ASSERT_EQ(std::memchr(records[0].szPath, 0, sizeof records[0].szPath), nullptr);
    ASSERT_EQ(std::memchr(records[1].szPath, 0, sizeof records[1].szPath), nullptr);
    ASSERT_EQ(std::memchr(records[1].szValue, 0, sizeof records[1].szValue), nullptr);
    // The element names are 126 and 124 bytes long, so neither record can address the other's
    // element; substr(2) takes the "r/" off the second path. A path read on beyond its field could
    // match neither element, and `old` and m="1" would stay in the copy.
    std::string copy =
        modified("<r><" + name + ">old</" + name + "><" + longPath.substr(2) + " m=\"1\"/></r>", records);
    EXPECT_BYTES_EQ(
        declaration() + "<r><" + name + ">X</" + name + "><" + longPath.substr(2) + " m=\"" + value + "\"/></r>", copy);
}

// Two runs at the same time, each on a file of its own, into an output or in
// place: each has its own writer, records and temporary, so each copy holds
// only its own values.
TEST(ModifierTest, RunsAtTheSameTimeEachWriteTheirOwnCopy) {
    TempDir dir;
    ASSERT_EQ(modified("<r/>", {textRecord("r/a", "v")}), declaration() + "<r/>");  // the parser's start, on one thread
    // One counter for each thread, changed only by the thread with that index and read after the
    // join, so the counts need no lock.
    int mismatches[2] = {0, 0};
    auto rounds = [&](int i) {
        const std::string input = dir.file("in" + std::to_string(i) + ".xml");
        const std::string output = dir.file("out" + std::to_string(i) + ".xml");
        for (int round = 0; round < 40; ++round) {
            // Names the thread and the round, as in "1-7": a value taken over from the other run,
            // or left from an earlier round, does not compare equal.
            const std::string value = std::to_string(i) + "-" + std::to_string(round);
            // Even rounds write to the output path and odd ones replace the input, 20 of each in
            // the 40 rounds. The input is written anew every round, since an in-place run leaves
            // its result there and `old` would be gone.
            const bool inPlace = round % 2 == 1;
            writeFile(input, "<r><a>old</a><b/></r>");
            T_Modification record = textRecord("r/a", value);
            int code = writeModifiedCopy(input.c_str(), inPlace ? nullptr : output.c_str(), 1, &record);
            if (code != XML_RETOUR_OK ||
                readFile(inPlace ? input : output) != declaration() + "<r><a>" + value + "</a><b/></r>")
                ++mismatches[i];
        }
    };
    // `rounds` runs on the new thread with index 1 and on this one with index 0. It holds
    // references to `dir` and `mismatches`, so the join has to come before the counters are read
    // and before either goes out of scope.
    std::thread other(rounds, 1);
    rounds(0);
    other.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    // The four are in0.xml, out0.xml, in1.xml and out1.xml. The first run on one thread used a
    // folder of its own and adds none.
    EXPECT_EQ(files, 4u) << "no temporary left";
}

// Gives each test an install folder of its own and the path of an input in it. The input is not
// written here: a test writes the file it needs, makes a pipe in its place or leaves it out.
struct InPlace : ::testing::Test {
    TempInstall install{TempInstall::foldersOnly()};
    // Has to stay below `install`: members are initialised in the order of their declaration, and
    // this one asks `install` for its path.
    std::string input = install.file("in.xml");
    void SetUp() override { setModuleDirectory(install.libraryPath()); }
    // The module directory is kept outside the fixture, so it is emptied again; otherwise the next
    // test would start with the folder of this one.
    void TearDown() override { setModuleDirectory(std::string()); }
    // Without an output the call passes a null pointer, which asks for the rewrite in place. The
    // count is taken from the vector, so that it cannot differ from the records handed over.
    int modify(std::vector<T_Modification> records, const char *output = nullptr) {
        return writeModifiedCopy(input.c_str(), output, static_cast<int>(records.size()), records.data());
    }
    // The regular files of the input's folder: a temporary left beside the input shows here.
    std::size_t filesBesideTheInput() const {
        std::size_t files = 0;
        // The iterator does not go down into subfolders, and a folder adds 0. A file left in
        // `Work` therefore does not show in this count, which is why tests look into that folder
        // separately.
        for (const auto &entry : std::filesystem::directory_iterator(install.path())) files += entry.is_regular_file();
        return files;
    }
};

TEST_F(InPlace, ReplacesTheInputWithTheCopyBuiltBesideIt) {
    writeFile(input, "<r><a>old</a></r>");
    EXPECT_EQ(modify({textRecord("r/a", "new")}), XML_RETOUR_OK);
    EXPECT_BYTES_EQ(declaration() + "<r><a>new</a></r>", readFile(input));
    EXPECT_EQ(filesBesideTheInput(), 1u) << "the temporary was moved onto the input";
    EXPECT_TRUE(std::filesystem::is_empty(install.file("Work")));
}

TEST_F(InPlace, AnOutputPathLeavesTheInputAndWorkAlone) {
    writeFile(input, "<r><a>old</a></r>");
    std::string out = install.file("out.xml");
    EXPECT_EQ(modify({textRecord("r/a", "new")}, out.c_str()), XML_RETOUR_OK);
    // The source has no XML declaration while a copy starts with one, so even a rewrite that
    // changed no node would be seen here.
    EXPECT_BYTES_EQ("<r><a>old</a></r>", readFile(input));
    EXPECT_BYTES_EQ(declaration() + "<r><a>new</a></r>", readFile(out));
    EXPECT_TRUE(std::filesystem::is_empty(install.file("Work")));
}

// The output is a path of its own here, not null, yet it names the file being read. Opening it for
// writing at the start would empty the input before it was parsed; the result has to be the same
// as for a rewrite in place.
TEST_F(InPlace, AnOutputNamingTheInputGetsTheCopy) {
    writeFile(input, "<r><a>old</a></r>");
    EXPECT_EQ(modify({textRecord("r/a", "new")}, input.c_str()), XML_RETOUR_OK);
    EXPECT_BYTES_EQ(declaration() + "<r><a>new</a></r>", readFile(input));
    EXPECT_TRUE(std::filesystem::is_empty(install.file("Work")));
    EXPECT_EQ(filesBesideTheInput(), 1u) << "no temporary file left beside the input";
}

// The copy is staged beside the input: the work folder plays no part, and
// there need be none.
TEST_F(InPlace, NeedsNoWorkFolder) {
    std::filesystem::remove_all(install.file("Work"));
    writeFile(input, "<r><a>old</a></r>");
    EXPECT_EQ(modify({textRecord("r/a", "new")}), XML_RETOUR_OK);
    EXPECT_BYTES_EQ(declaration() + "<r><a>new</a></r>", readFile(input));
    EXPECT_EQ(filesBesideTheInput(), 1u);
    // The run does not create the folder on its way either.
    EXPECT_FALSE(exists(install.file("Work")));
}

// A name of 250 bytes leaves no room beside it for a temporary named after
// it in full: the temporary's name is cut, the input is still replaced.
TEST_F(InPlace, ReplacesAnInputWithTheLongestNames) {
    // Set before the file is written, as modify() reads the member. File names on the usual Linux
    // file systems end at 255 bytes. With a dot before and after the name, as
    // rewrite_pass_test.cpp sees it for `in.xml`, the full 250 bytes would make 252 and leave 3
    // for the rest.
    input = install.file(std::string(250, 'n'));
    writeFile(input, "<r><a>old</a></r>");
    EXPECT_EQ(modify({textRecord("r/a", "new")}), XML_RETOUR_OK);
    EXPECT_BYTES_EQ(declaration() + "<r><a>new</a></r>", readFile(input));
    EXPECT_EQ(filesBesideTheInput(), 1u);
}

TEST_F(InPlace, FailuresGiveTheirCodeAndNeverLoseTheInput) {
    const std::string original = "<r><a>old</a></r>";
    // One entity of 100,000 bytes, used 2,000 times by the loop below: a document of about 110,000
    // bytes stands for 200 million. The references are not nested, so the growth comes from
    // repetition alone.
    std::string quadratic = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>";
    for (int i = 0; i < 1000; ++i) quadratic += "&big;&big;";
    quadratic += "</r>";
    struct Case {
        const char *name;
        std::string input;  // empty: no input file
        std::vector<T_Modification> records;
        // The code tells the stages apart: XML_ERR_FICHIER_MAL_FORME for an input that is missing
        // or does not parse, XML_ERR_FICHIER_TRADUIT_MAL_FORME for a sound input whose copy does
        // not read back. The expansion case gives XML_RETOUR_NOK, though its markup is well
        // formed.
        int code;
    } cases[] = {
        {"missing input", "", {textRecord("r/a", "x")}, XML_ERR_FICHIER_MAL_FORME},
        {"not well-formed", "<r><a></r>", {textRecord("r/a", "x")}, XML_ERR_FICHIER_MAL_FORME},
        {"undeclared entity", "<r>&u;</r>", {textRecord("r/a", "x")}, XML_ERR_FICHIER_MAL_FORME},
        {"entity expansion far beyond the document", quadratic, {textRecord("r/a", "x")}, XML_RETOUR_NOK},
        // A created attribute with an empty name cannot be read back.
        {"copy not well-formed", original, {attributeRecord("r/b/", "x", 1)}, XML_ERR_FICHIER_TRADUIT_MAL_FORME},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so the missing input is really missing wherever its
        // case stands in the table. Removing a file that is not there is no error.
        std::filesystem::remove(input);
        if (!c.input.empty()) writeFile(input, c.input);
        EXPECT_EQ(modify(c.records), c.code);
        if (!c.input.empty()) {
            // A mismatch prints just the message; EXPECT_EQ would print both strings, about
            // 110,000 bytes each in the expansion case.
            EXPECT_TRUE(c.input == readFile(input)) << "the input is untouched";
        }
        EXPECT_EQ(filesBesideTheInput(), c.input.empty() ? 0u : 1u) << "no temporary left beside the input";
    }
}

// An input reached through /proc/self/fd, a link to the file: the copy is
// made beside the file it names and takes that file's place; the
// descriptor's link is no folder to write in.
TEST_F(InPlace, AnInputReachedThroughADescriptorIsReplacedThroughIt) {
    const std::string original = "<r><a>old</a></r>";
    writeFile(input, original);
    // The entry in /proc/self/fd exists only while the descriptor is open, so it is closed after
    // the run. The result is then read by its path, as the descriptor would still refer to the
    // file that was replaced.
    int descriptor = open(input.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    const std::string throughProc = "/proc/self/fd/" + std::to_string(descriptor);
    T_Modification record = textRecord("r/a", "x");
    int code = writeModifiedCopy(throughProc.c_str(), nullptr, 1, &record);
    close(descriptor);
    EXPECT_EQ(code, XML_RETOUR_OK);
    EXPECT_BYTES_EQ(declaration() + "<r><a>x</a></r>", readFile(input));
    EXPECT_EQ(filesBesideTheInput(), 1u) << "no temporary left beside the input";
}

// A disk that fills up while the copy is written: cut after the root, the
// copy would still read as well-formed, yet lose what follows. It is not
// stored, and the input stays whole.
TEST_F(InPlace, ACopyNotWrittenWholeNeverReplacesTheInput) {
    const std::string original = "<r><a>old</a></r><!--kept-->";
    writeFile(input, original);
    EXPECT_IN_CHILD([&] {
        int code = 0;
        // 17 is the length of <r><a>new</a></r>, so together with the declaration the limit falls
        // right behind the root's end tag, and the comment after it no longer fits.
        withFileSizeLimit(declaration().size() + 17, [&] { code = modify({textRecord("r/a", "new")}); });
        EXPECT_EQ(code, XML_ERR_CREATION_FICHIER_CIBLE);
    });
    EXPECT_BYTES_EQ(original, readFile(input));
    EXPECT_EQ(filesBesideTheInput(), 1u);
}

// The input is read twice, once for the check and once for the copy. A pipe can give each reading
// a different text: the first gets <r></r> and passes, the second gets <r></x> and fails in the
// middle of the rewrite. That gives XML_RETOUR_NOK, not the code of an input refused by the check.
TEST_F(InPlace, ParseErrorAfterTheCheckGivesNokAndKeepsTheInput) {
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    // Opening the pipe for writing waits for a reader, so the feeder needs a thread beside the
    // run. It ends after its second document has been read and closed; a rewrite that opened the
    // input just once would leave the join waiting.
    std::thread feeder([&] { feedPipe(input, {"<r></r>", "<r></x>"}); });
    int code = modify({textRecord("r", "x")});
    feeder.join();
    EXPECT_EQ(code, XML_RETOUR_NOK);
    struct stat info {};
    // lstat looks at the path itself. Had a copy been moved onto it, a regular file would stand
    // where the pipe was.
    ASSERT_EQ(lstat(input.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the input is not replaced";
}

TEST(ModifierTest, NullInputOrRecordsGiveNok) {
    T_Modification one = textRecord("r", "x");
    EXPECT_EQ(writeModifiedCopy(nullptr, nullptr, 1, &one), XML_RETOUR_NOK);
    // The test writes no `in.xml`. A missing input gives XML_ERR_FICHIER_MAL_FORME in the failures
    // above, so the code expected here comes from the null records.
    EXPECT_EQ(writeModifiedCopy("in.xml", nullptr, 1, nullptr), XML_RETOUR_NOK);
}

}  // namespace
