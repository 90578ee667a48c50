// A stand-in for both companions whose answers a test controls through the
// environment, read at every call:
//   FAKE_LOG=file        one line per call is appended to the file
//   FAKE_ANSWER=text     the translation written (default "<" source ">")
//   FAKE_FILL=n          instead, n bytes 'x', with a NUL only when n < size
//   FAKE_NONUL=1         the answer is written without its terminating NUL
//   FAKE_DICO=0          LX_API_addDicoMapEx refuses every dictionary
//   FAKE_CONVERT=mode    "empty" (length 0, no buffer), "emptybuffer" (a buffer
//                        of length 0), "nobuffer" (a length, no buffer)
// The converter takes ISO-8859-1 for the host code page. Built once with every
// function and once without each of them (FAKE_OMIT = 1 to 7, in look-up order).
#include <orvane/Orvane_companions.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef FAKE_OMIT
#define FAKE_OMIT 0
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_outstanding = 0;

void logCall(const std::string &line) {
    const char *path = std::getenv("FAKE_LOG");
    if (path == nullptr) return;
    if (std::FILE *file = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

std::string text(const char *s) { return s != nullptr ? s : "(null)"; }

const char *mode() {
    const char *value = std::getenv("FAKE_CONVERT");
    return value != nullptr ? value : "";
}

int hand(const std::string &bytes, char **o_ppBuffer, int *o_pLength) {
    if (std::strcmp(mode(), "empty") == 0) return 0;
    if (std::strcmp(mode(), "nobuffer") == 0) {
        *o_pLength = static_cast<int>(bytes.size());
        return 1;
    }
    std::size_t length = std::strcmp(mode(), "emptybuffer") == 0 ? 0 : bytes.size();
    char *buffer = static_cast<char *>(std::malloc(length + 1));
    std::memcpy(buffer, bytes.data(), length);
    buffer[length] = '\0';
    ++g_outstanding;
    *o_ppBuffer = buffer;
    *o_pLength = static_cast<int>(length);
    return 1;
}

}  // namespace

// Buffers handed out and not yet released.
FAKE_EXPORT int fake_outstanding_buffers() { return g_outstanding; }

#if FAKE_OMIT != 1
FAKE_EXPORT int LX_API_translateBufferUTF8(const char *i_szSource, char *o_szBuffer, int i_iSize, int i_iOption) {
    logCall("translate|" + text(i_szSource) + "|" + std::to_string(i_iSize) + "|" + std::to_string(i_iOption));
    if (const char *fill = std::getenv("FAKE_FILL")) {
        int n = std::atoi(fill);
        if (n > i_iSize) n = i_iSize;
        std::memset(o_szBuffer, 'x', static_cast<std::size_t>(n));
        if (n < i_iSize) o_szBuffer[n] = '\0';
        return 1;
    }
    const char *fixed = std::getenv("FAKE_ANSWER");
    std::string answer = fixed != nullptr ? fixed : "<" + text(i_szSource) + ">";
    std::size_t n = answer.size() < static_cast<std::size_t>(i_iSize) ? answer.size() : i_iSize - 1;
    std::memcpy(o_szBuffer, answer.data(), n);
    if (std::getenv("FAKE_NONUL") == nullptr) o_szBuffer[n] = '\0';
    return 1;
}
#endif

#if FAKE_OMIT != 2
FAKE_EXPORT int LX_API_it_SetLanguageID(const char *i_szLanguageId) {
    logCall("language|" + text(i_szLanguageId));
    return 1;
}
#endif

#if FAKE_OMIT != 3
FAKE_EXPORT int LX_API_it_SetBackupLanguages(const char *i_szBackupLanguages) {
    logCall("backup|" + text(i_szBackupLanguages));
    return 1;
}
#endif

#if FAKE_OMIT != 4
FAKE_EXPORT int LX_API_addDicoMapEx(const char *i_szRoot, const char *i_szName, const char *i_szExtension,
                                    const char *i_szLanguage, bool i_bOption) {
    logCall("dico|" + text(i_szRoot) + "|" + text(i_szName) + "|" + text(i_szExtension) + "|" + text(i_szLanguage) +
            "|" + (i_bOption ? "1" : "0"));
    const char *answer = std::getenv("FAKE_DICO");
    return answer != nullptr && std::strcmp(answer, "0") == 0 ? 0 : 1;
}
#endif

#if FAKE_OMIT != 5
FAKE_EXPORT int UTF8ToCodepageLen(const char *i_pSource, int i_iLength, const char *i_szLanguage, char **o_ppBuffer,
                                  int *o_pLength) {
    logCall("toCodepage|" + text(i_szLanguage) + "|" + std::to_string(i_iLength));
    std::string out;
    for (int i = 0; i < i_iLength; ++i) {
        auto c = static_cast<unsigned char>(i_pSource[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < i_iLength) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(i_pSource[++i]) & 0x3F));
        } else {
            out += '?';
        }
    }
    return hand(out, o_ppBuffer, o_pLength);
}
#endif

#if FAKE_OMIT != 6
FAKE_EXPORT int CodepageToUTF8Len(const char *i_pSource, int i_iLength, const char *i_szLanguage, char **o_ppBuffer,
                                  int *o_pLength) {
    logCall("toUtf8|" + text(i_szLanguage) + "|" + std::to_string(i_iLength));
    std::string out;
    for (int i = 0; i < i_iLength; ++i) {
        auto c = static_cast<unsigned char>(i_pSource[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return hand(out, o_ppBuffer, o_pLength);
}
#endif

#if FAKE_OMIT != 7
FAKE_EXPORT void ReleaseString(char **io_ppBuffer) {
    logCall("release");
    if (io_ppBuffer == nullptr || *io_ppBuffer == nullptr) return;
    std::free(*io_ppBuffer);
    *io_ppBuffer = nullptr;
    --g_outstanding;
}
#endif
