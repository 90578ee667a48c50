// The code page companion on its own, in every language of the table and
// both directions. Layout: a byte picking the language, a byte picking the
// direction, the text. A conversion to UTF-8 always gives valid UTF-8; every
// buffer handed out is readable to its length and goes back through
// ReleaseString.
#include "FuzzSupport.h"

#include <orvane/Orvane_companions.h>

#include <cstdlib>

using namespace orvane::fuzz;

namespace {

struct Converter {
    ORVANE_ConvertFn *toUtf8;
    ORVANE_ConvertFn *fromUtf8;
    ORVANE_ReleaseStringFn *release;
};

const Converter &converter() {
    static Converter functions = [] {
        void *handle = loadShared("CharsetBridge.so");
        Converter table{};
        table.toUtf8 = reinterpret_cast<ORVANE_ConvertFn *>(symbol(handle, ORVANE_CODEPAGE_TO_UTF8_NAME));
        table.fromUtf8 = reinterpret_cast<ORVANE_ConvertFn *>(symbol(handle, ORVANE_UTF8_TO_CODEPAGE_NAME));
        table.release = reinterpret_cast<ORVANE_ReleaseStringFn *>(symbol(handle, ORVANE_RELEASE_STRING_NAME));
        return table;
    }();
    return functions;
}

const char *const kLanguages[] = {"de", "en", "ar", "zh", "hr", "es", "fa",    "fi", "el", "he", "hu",
                                  "id", "ja", "nl", "pl", "pt", "ru", "sl",    "sv", "cs", "th", "tr",
                                  "bg", "da", "lt", "ro", "no", "fr", "xx-RU", "x",  "",   "ko"};
constexpr std::size_t kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];

bool validUtf8(const unsigned char *text, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        unsigned char lead = text[i];
        std::size_t extra;
        unsigned minimum;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            minimum = 0x10000;
        } else return false;
        if (i + extra >= length) return false;
        unsigned code = lead & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    converter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Converter &cb = converter();
    Reader in(data, size);
    const char *language = kLanguages[in.byte() % kLanguageCount];
    bool toUtf8 = (in.byte() & 1) == 0;
    std::string text = in.rest();
    char *converted = nullptr;
    int length = 0;
    if (toUtf8) cb.toUtf8(text.data(), static_cast<int>(text.size()), language, &converted, &length);
    else cb.fromUtf8(text.data(), static_cast<int>(text.size()), language, &converted, &length);
    if (length < 0) std::abort();
    if (converted != nullptr) {
        if (toUtf8 && !validUtf8(reinterpret_cast<const unsigned char *>(converted), static_cast<std::size_t>(length)))
            std::abort();  // a code page text became something that is not UTF-8
        volatile unsigned sum = 0;
        for (int i = 0; i < length; ++i) sum = sum + static_cast<unsigned char>(converted[i]);
        cb.release(&converted);
    } else if (length != 0) {
        std::abort();  // a length without a buffer
    }
    return 0;
}
