// The translation companion on its own: its streaming XLIFF reader on any
// dictionary file, then its translation of a text holding codes, into output
// buffers of every small size. Layout: one byte of options (bit 0 translate
// option, bit 1 dictionary option, bit 2 the file's own languages instead of
// "fz", bit 3 the regional current language "fz-FZ" instead of "fz", the high
// bits pick the output size), then the dictionary. The output never passes
// its size, always ends with a NUL and is whole UTF-8 characters (libxml2
// gives the texts in UTF-8, and the output is cut only between characters);
// a refused dictionary leaves every translation as it was before.
#include "FuzzSupport.h"

#include <orvane/Orvane_companions.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orvane::fuzz;

namespace {

struct Lexicon {
    ORVANE_TranslateBufferUTF8Fn *translate;
    ORVANE_SetLanguageIDFn *setLanguage;
    ORVANE_SetBackupLanguagesFn *setBackup;
    ORVANE_AddDicoMapExFn *addDico;
};

const Lexicon &lexicon() {
    static Lexicon functions = [] {
        void *handle = loadShared("lexiconLib.so");
        Lexicon table{};
        table.translate =
            reinterpret_cast<ORVANE_TranslateBufferUTF8Fn *>(symbol(handle, ORVANE_TRANSLATE_BUFFER_UTF8_NAME));
        table.setLanguage = reinterpret_cast<ORVANE_SetLanguageIDFn *>(symbol(handle, ORVANE_SET_LANGUAGE_ID_NAME));
        table.setBackup =
            reinterpret_cast<ORVANE_SetBackupLanguagesFn *>(symbol(handle, ORVANE_SET_BACKUP_LANGUAGES_NAME));
        table.addDico = reinterpret_cast<ORVANE_AddDicoMapExFn *>(symbol(handle, ORVANE_ADD_DICO_MAP_EX_NAME));
        return table;
    }();
    return functions;
}

const int kSizes[] = {65534, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 31, 64, 255, 4096};

// Codes of the seed dictionaries, a backslash code, codes nobody knows and
// text around them.
const char kSource[] = "x @P1 y @T2@O3 @I_a.b-c @Uz9 @L1 @F1 @C1 @\\c @P @@P1 @p1 \xC3\xA9t\xC3\xA9 @P1234567890 end";

// True when the text is a sequence of whole UTF-8 characters.
bool wholeCharacters(const char *text) {
    for (const auto *p = reinterpret_cast<const unsigned char *>(text); *p != 0;) {
        const int length = *p < 0x80 ? 1 : *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 0;
        if (length == 0) return false;
        for (int k = 1; k < length; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    lexicon();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Lexicon &lx = lexicon();
    Reader in(data, size);
    std::uint8_t options = in.byte();
    std::string dictionary = in.rest();
    std::string root = installDir() + "/scratch";
    writeFile(root + "/fuzzed.xlf", reinterpret_cast<const std::uint8_t *>(dictionary.data()), dictionary.size());
    lx.setLanguage((options & 8) != 0 ? "fz-FZ" : "fz");
    lx.setBackup("en;fr");

    static std::vector<char> before(65534);
    lx.translate(kSource, before.data(), static_cast<int>(before.size()), options & 1);
    if (lx.addDico(root.c_str(), "fuzzed", "xlf", (options & 4) != 0 ? "" : "fz", ((options >> 1) & 1) != 0) == 0) {
        static std::vector<char> after(65534);
        lx.translate(kSource, after.data(), static_cast<int>(after.size()), options & 1);
        if (std::strcmp(before.data(), after.data()) != 0) std::abort();  // a refused file changed what is known
    }

    int outputSize = kSizes[(options >> 4) % (sizeof kSizes / sizeof kSizes[0])];
    std::vector<char> output(static_cast<std::size_t>(outputSize) + 16, '\x5A');
    lx.translate(kSource, output.data(), outputSize, options & 1);
    if (std::memchr(output.data(), 0, static_cast<std::size_t>(outputSize)) == nullptr) std::abort();
    for (std::size_t i = static_cast<std::size_t>(outputSize); i < output.size(); ++i)
        if (output[i] != '\x5A') std::abort();  // written past the size given
    if (!wholeCharacters(output.data())) std::abort();
    return 0;
}
