// ORVANE_Ansi_To_UTF8 in every language of the code page table, with the
// size query, an exact fit, a destination one byte short and a negative
// length. Layout: a byte picking the language, a byte picking the case, the
// text. The destination is guarded: nothing may be written past its size,
// nor anything at all when the answer is 0.
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orvane::fuzz;

namespace {

const char *const kLanguages[] = {"de", "en", "ar", "zh", "hr", "es", "fa",    "fi", "el", "he", "hu",
                                  "id", "ja", "nl", "pl", "pt", "ru", "sl",    "sv", "cs", "th", "tr",
                                  "bg", "da", "lt", "ro", "no", "fr", "xx-RU", "x",  "ko"};
constexpr std::size_t kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];
constexpr std::size_t kGuard = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    Reader in(data, size);
    const char *language = kLanguages[in.byte() % kLanguageCount];
    std::uint8_t which = in.byte();
    std::string text = in.rest();
    T_ErrorReport report{};
    if (api.SetLanguage(language, language, 0, &report) != 1) std::abort();
    int length = static_cast<int>(text.size());
    if (length == 0) return 0;

    int needed = -1;
    if (api.Ansi_To_UTF8(text.data(), length, nullptr, &needed, 0) != 1) {
        if (needed != 0 && needed != -1) std::abort();  // a failed conversion stores 0 or nothing
        return 0;
    }
    if (needed <= 0) std::abort();

    std::size_t capacity = static_cast<std::size_t>(needed) + ((which & 1) ? 0 : 64);
    std::vector<char> destination(capacity + 2 * kGuard, '\x5A');
    char *to = destination.data() + kGuard;
    auto untouchedFrom = [&](std::size_t from) {
        for (std::size_t i = from; i < destination.size(); ++i)
            if (destination[i] != '\x5A') return false;
        return true;
    };

    switch (which % 4) {
    case 0: {  // room to spare: exactly `needed` bytes written, nothing after them
        int got = 0;
        if (api.Ansi_To_UTF8(text.data(), length, to, &got, static_cast<int>(capacity)) != 1) std::abort();
        if (got != needed || !untouchedFrom(kGuard + static_cast<std::size_t>(needed))) std::abort();
        break;
    }
    case 1: {  // exact fit
        int got = 0;
        if (api.Ansi_To_UTF8(text.data(), length, to, &got, needed) != 1) std::abort();
        if (got != needed || !untouchedFrom(kGuard + static_cast<std::size_t>(needed))) std::abort();
        break;
    }
    case 2: {                    // one byte short: 0, the needed length, nothing written
        if (needed == 1) break;  // a size of 0 would be a size query
        int got = 0;
        if (api.Ansi_To_UTF8(text.data(), length, to, &got, needed - 1) != 0) std::abort();
        if (got != needed || !untouchedFrom(0)) std::abort();
        break;
    }
    default: {  // a negative length is refused or converts nothing; never a crash
        int got = 12345;
        api.Ansi_To_UTF8(text.data(), -length, to, &got, static_cast<int>(capacity));
        break;
    }
    }
    return 0;
}
