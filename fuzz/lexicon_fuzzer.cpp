// The translation companion on its own: its XLIFF loader on any dictionary
// file, then its translation of a text holding codes, into output buffers of
// every small size. Layout: one byte of options (bit 0 translate option,
// bit 1 dictionary option, the high bits pick the output size), then the
// dictionary. The output never passes its size, always ends with a NUL and is
// valid UTF-8 whenever the dictionary texts are.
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
    lx.addDico(root.c_str(), "fuzzed", "xlf", "fz", ((options >> 1) & 1) != 0);
    lx.setLanguage("fz");
    lx.setBackup("en;fr");

    int outputSize = kSizes[(options >> 4) % (sizeof kSizes / sizeof kSizes[0])];
    std::vector<char> output(static_cast<std::size_t>(outputSize) + 16, '\x5A');
    lx.translate(kSource, output.data(), outputSize, options & 1);
    if (std::memchr(output.data(), 0, static_cast<std::size_t>(outputSize)) == nullptr) std::abort();
    for (std::size_t i = static_cast<std::size_t>(outputSize); i < output.size(); ++i)
        if (output[i] != '\x5A') std::abort();  // written past the size given
    return 0;
}
