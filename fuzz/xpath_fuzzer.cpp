// The XPath exports on any document and expression. Layout: the expression up
// to the first line feed, then the document. Every buffer handed to the
// library is guarded on both sides: a write past its size aborts.
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace orvane::fuzz;

namespace {

constexpr std::size_t kGuard = 16;

// A buffer of `size` bytes with guard bytes on both sides.
class Guarded {
public:
    explicit Guarded(std::size_t size) : m_bytes(size + 2 * kGuard, '\x5A'), m_size(size) {}
    char *data() { return m_bytes.data() + kGuard; }
    void check() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (m_bytes[i] != '\x5A' || m_bytes[kGuard + m_size + i] != '\x5A') std::abort();
    }
    // After a successful copy the text ends with a NUL inside the buffer.
    void checkTerminated() const {
        if (std::memchr(m_bytes.data() + kGuard, 0, m_size) == nullptr) std::abort();
    }

private:
    std::vector<char> m_bytes;
    std::size_t m_size;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    Reader in(data, size);
    std::string expression = in.line();
    std::string document = in.rest();
    std::string file = scratchPath("query.xml");
    writeFile(file, reinterpret_cast<const std::uint8_t *>(document.data()), document.size());
    const char *xpath = expression.c_str();

    int value = 0;
    api.XPath_GetInt(file.c_str(), xpath, &value);

    int needed = 0;
    Guarded probe(1);
    int answered = api.XPath_GetStrings(file.c_str(), xpath, ";", probe.data(), &needed);
    probe.check();
    if (answered == 1) {
        if (needed < 1) std::abort();
        std::size_t capacity = needed > (1 << 20) ? (1 << 20) : static_cast<std::size_t>(needed);
        Guarded joined(capacity);
        int taille = static_cast<int>(capacity);
        if (api.XPath_GetStrings(file.c_str(), xpath, ";", joined.data(), &taille) == 1) joined.checkTerminated();
        joined.check();
        Guarded small(3);
        taille = 3;
        if (api.XPath_GetStrings(file.c_str(), xpath, "", small.data(), &taille) == 1) small.checkTerminated();
        small.check();
    }

    Guarded one(8);
    if (api.XPath_GetString(file.c_str(), xpath, one.data(), 8) == 1) one.checkTerminated();
    one.check();

    if (api.XPath_Open(file.c_str()) == 1) {
        api.XPath_GetIntEx(xpath, &value);
        Guarded converted(64), raw(1);
        if (api.XPath_GetStringEx(xpath, converted.data(), 64, 1) == 1) converted.checkTerminated();
        if (api.XPath_GetStringEx(xpath, raw.data(), 1, 0) == 1) raw.checkTerminated();
        converted.check();
        raw.check();
    }
    api.XPath_Close();
    return 0;
}
