// CharsetBridge: UTF-8 to and from the Windows code page of a language, with
// glibc's iconv. A character the other side cannot hold becomes '?'.
#include <orvane/Orvane_companions.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The code page of a language: its last two letters, as the library reads them.
int codePageOf(const char *language) {
    return language == nullptr ? 1252 : orvane::windowsCodePageOfLanguage(language);
}

bool isDoubleByte(int codePage) { return codePage == 932 || codePage == 936; }

// Bytes of one unconvertible character of a code page text: a lead byte and
// its trail byte in the two double-byte code pages, one byte otherwise.
std::size_t codePageCharacter(int codePage, const unsigned char *p, std::size_t left) {
    if (!isDoubleByte(codePage) || left < 2) return 1;
    unsigned char lead = p[0], trail = p[1];
    bool isLead = codePage == 932 ? (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)
                                  : lead >= 0x81 && lead <= 0xFE;
    bool isTrail = codePage == 932 ? trail >= 0x40 && trail <= 0xFC && trail != 0x7F
                                   : trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
    return isLead && isTrail ? 2 : 1;
}

// Bytes of one UTF-8 character: a well-formed sequence as a whole, a stray byte alone.
std::size_t utf8Character(const unsigned char *p, std::size_t left) {
    std::size_t length = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 1;
    if (p[0] > 0xF4) length = 1;
    if (length > left) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
    return length;
}

// The two descriptors of each code page, opened once.
class Descriptors {
public:
    ~Descriptors() {
        for (auto &entry : m_open) iconv_close(entry.second);
    }
    iconv_t get(int codePage, bool toUtf8) {
        int key = codePage * 2 + (toUtf8 ? 1 : 0);
        auto known = m_open.find(key);
        if (known != m_open.end()) return known->second;
        std::string name = "CP" + std::to_string(codePage);
        iconv_t cd = toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        m_open.emplace(key, cd);
        return cd;
    }
    std::mutex &lock() { return m_lock; }

private:
    std::unordered_map<int, iconv_t> m_open;
    std::mutex m_lock;
};

Descriptors &descriptors() {
    static Descriptors all;
    return all;
}

bool isAscii(const char *text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// One malloc'd buffer (NUL-terminated for convenience, the NUL not counted).
int convert(const char *source, int length, const char *language, bool toUtf8, char **buffer, int *outLength) {
    if (buffer == nullptr || outLength == nullptr) return 0;
    *buffer = nullptr;
    *outLength = 0;
    if (source == nullptr || length <= 0) return 0;
    const std::size_t size = static_cast<std::size_t>(length);
    // A code page character needs at most three UTF-8 bytes; a UTF-8 character
    // never needs more code page bytes than it has.
    std::size_t capacity = toUtf8 ? size * 3 : size;
    char *out = static_cast<char *>(std::malloc(capacity + 1));
    if (out == nullptr) return 0;

    // Every code page of the table keeps ASCII as it is.
    if (isAscii(source, size)) {
        std::memcpy(out, source, size);
        out[size] = '\0';
        *buffer = out;
        *outLength = length;
        return 1;
    }

    const int codePage = codePageOf(language);
    std::lock_guard<std::mutex> guard(descriptors().lock());
    iconv_t cd = descriptors().get(codePage, toUtf8);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::free(out);
        return 0;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(source);
    std::size_t inLeft = size;
    std::size_t used = 0;
    while (inLeft > 0) {
        char *o = out + used;
        std::size_t oLeft = capacity - used;
        std::size_t done = iconv(cd, &in, &inLeft, &o, &oLeft);
        used = static_cast<std::size_t>(o - out);
        if (done != static_cast<std::size_t>(-1)) break;
        const int error = errno;
        if (error == E2BIG || used == capacity) {
            char *larger = static_cast<char *>(std::realloc(out, capacity * 2 + 1));
            if (larger == nullptr) {
                std::free(out);
                return 0;
            }
            out = larger;
            capacity *= 2;
            if (error == E2BIG) continue;
        }
        if (error != EILSEQ && error != EINVAL) {
            std::free(out);
            return 0;
        }
        // The character that does not convert becomes '?', as a whole.
        out[used++] = '?';
        const auto *p = reinterpret_cast<const unsigned char *>(in);
        std::size_t skip = error == EINVAL ? inLeft
                           : toUtf8        ? codePageCharacter(codePage, p, inLeft)
                                           : utf8Character(p, inLeft);
        in += skip;
        inLeft -= skip;
    }
    // Windows-1255 holds back a base letter for the marks that may follow it.
    while (true) {
        char *o = out + used;
        std::size_t oLeft = capacity - used;
        std::size_t done = iconv(cd, nullptr, nullptr, &o, &oLeft);
        used = static_cast<std::size_t>(o - out);
        if (done != static_cast<std::size_t>(-1) || errno != E2BIG) break;
        char *larger = static_cast<char *>(std::realloc(out, capacity * 2 + 1));
        if (larger == nullptr) {
            std::free(out);
            return 0;
        }
        out = larger;
        capacity *= 2;
    }
    if (used > static_cast<std::size_t>(INT_MAX)) {  // the length could not be told
        std::free(out);
        return 0;
    }
    out[used] = '\0';
    *buffer = out;
    *outLength = static_cast<int>(used);
    return 1;
}

}  // namespace

#define CHARSET_EXPORT extern "C" __attribute__((visibility("default")))

CHARSET_EXPORT int CodepageToUTF8Len(const char *i_pSource, int i_iLength, const char *i_szLanguage, char **o_ppBuffer,
                                     int *o_pLength) {
    try {
        return convert(i_pSource, i_iLength, i_szLanguage, true, o_ppBuffer, o_pLength);
    } catch (...) {
        return 0;
    }
}

CHARSET_EXPORT int UTF8ToCodepageLen(const char *i_pSource, int i_iLength, const char *i_szLanguage, char **o_ppBuffer,
                                     int *o_pLength) {
    try {
        return convert(i_pSource, i_iLength, i_szLanguage, false, o_ppBuffer, o_pLength);
    } catch (...) {
        return 0;
    }
}

CHARSET_EXPORT void ReleaseString(char **io_ppBuffer) {
    if (io_ppBuffer == nullptr) return;
    std::free(*io_ppBuffer);
    *io_ppBuffer = nullptr;
}
