// Conversions between the host's code page and UTF-8 through the converter
// (the test double reads the host text as ISO-8859-1): what is handed out,
// what is copied into the caller's buffer, and that every converter buffer
// goes back through its own ReleaseString.
#include "ManagerFixture.h"

#include "translation/CodePage.h"

#include <dlfcn.h>

namespace orvane::test {
namespace {

// Converter buffers not yet given back, asked of the loaded double itself.
int outstandingBuffers() {
    void *handle = dlopen(fakeCompanion().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(handle, "fake_outstanding_buffers"));
    int outstanding = count != nullptr ? count() : -1;
    dlclose(handle);
    return outstanding;
}

TEST(CodePageConversion, EmptySourceIsNotConverted) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        ASSERT_TRUE(Translator::getInstance().loadFunctions());
        char *buffer = reinterpret_cast<char *>(&buffer);
        int length = 9;
        EXPECT_TRUE(codepageToUtf8("abc", 0, "fr", &buffer, &length));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0);
        length = 9;
        EXPECT_TRUE(utf8ToCodepage("abc", 0, "fr", &buffer, &length));
        EXPECT_EQ(length, 0);
    });
    EXPECT_TRUE(sandbox.calls().empty());
}

TEST(CodePageConversion, BothDirectionsHandOutABufferWithItsLength) {
    ManagerSandbox sandbox;
    sandbox.run([&] {
        ASSERT_TRUE(Translator::getInstance().loadFunctions());
        char *buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(codepageToUtf8("caf\xE9", 4, "fr-FR", &buffer, &length));
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "caf\xC3\xA9");
        releaseConverted(&buffer);
        EXPECT_EQ(buffer, nullptr);
        ASSERT_TRUE(utf8ToCodepage("caf\xC3\xA9", 5, "de", &buffer, &length));
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "caf\xE9");
        releaseConverted(&buffer);
        EXPECT_EQ(outstandingBuffers(), 0);
    });
    EXPECT_EQ(sandbox.calls(), (std::vector<std::string>{"toUtf8|fr-FR|4", "release", "toCodepage|de|5", "release"}));
}

TEST(CodePageConversion, ConverterThatAnswersNothingIsAFailure) {
    const struct {
        const char *mode;
        int length;  // what the out length holds afterwards
    } cases[] = {{"empty", 0}, {"emptybuffer", 0}, {"nobuffer", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        ManagerSandbox sandbox;
        sandbox.run([&] {
            ASSERT_TRUE(Translator::getInstance().loadFunctions());
            setenv("FAKE_CONVERT", c.mode, 1);
            char *buffer = nullptr;
            int length = -5;
            EXPECT_FALSE(codepageToUtf8("abc", 3, "fr", &buffer, &length));
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(length, c.length);
            EXPECT_FALSE(utf8ToCodepage("abc", 3, "fr", &buffer, &length));
            // An empty answer that came with a buffer is given back all the same.
            EXPECT_EQ(outstandingBuffers(), 0);
            char destination[8] = "unset";
            int written = -7;
            EXPECT_FALSE(codepageToUtf8Buffer("abc", 3, "fr", destination, &written, 8));
            EXPECT_EQ(written, -7);
            EXPECT_STREQ(destination, "unset");
        });
    }
}

TEST(CodePageConversion, CopyIntoTheCallersBuffer) {
    // "\xE9t\xE9" is 5 bytes of UTF-8.
    const struct {
        const char *name;
        int size;
        bool pass;
        bool written;
    } cases[] = {
        {"size query", 0, true, false}, {"exact fit", 5, true, true},        {"one byte short", 4, false, false},
        {"roomy", 16, true, true},      {"negative size", -1, false, false},
    };
    ManagerSandbox sandbox;
    sandbox.run([&] {
        ASSERT_TRUE(Translator::getInstance().loadFunctions());
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            char destination[16];
            std::memset(destination, '#', sizeof destination);
            int length = -1;
            EXPECT_EQ(codepageToUtf8Buffer("\xE9t\xE9", 3, "fr", destination, &length, c.size), c.pass);
            EXPECT_EQ(length, 5);
            std::string expected =
                c.written ? std::string("\xC3\xA9t\xC3\xA9") + std::string(11, '#') : std::string(16, '#');
            // No NUL is added after the copied bytes.
            EXPECT_BYTES_EQ(expected, std::string(destination, sizeof destination));
            EXPECT_EQ(outstandingBuffers(), 0);
        }
        // A null destination with room announced writes nothing and fails.
        int length = -1;
        EXPECT_FALSE(codepageToUtf8Buffer("abc", 3, "fr", nullptr, &length, 10));
        EXPECT_TRUE(codepageToUtf8Buffer("abc", 3, "fr", nullptr, &length, 0));
        EXPECT_EQ(length, 3);
        EXPECT_EQ(outstandingBuffers(), 0);
    });
}

TEST(CodePageConversion, WithoutAConverterNothingIsConverted) {
    ManagerSandbox sandbox("[GENERAL]\nTHESAU_LIBRARY=" + fakeCompanion() + "\nUTF8_CONVERTER_LIBRARY=/none.so\n");
    sandbox.run([&] {
        EXPECT_FALSE(Translator::getInstance().loadFunctions());
        char *buffer = nullptr;
        int length = -1;
        EXPECT_FALSE(codepageToUtf8("abc", 3, "fr", &buffer, &length));
        EXPECT_FALSE(utf8ToCodepage("abc", 3, "fr", &buffer, &length));
        EXPECT_EQ(buffer, nullptr);
        releaseConverted(&buffer);
        releaseConverted(nullptr);
    });
}

}  // namespace
}  // namespace orvane::test
